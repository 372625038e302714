/*
 * Lends out SQLite connections under one mutex and counts each in open_ from the moment its place
 * is reserved. acquire queues a ticket, then hands out an idle connection or opens a new one;
 * dropping the Lease brings the connection back through give_back. The reaper thread sleeps until
 * the earliest idle connection is due. Connections to be closed are moved out of the shared state
 * first, so that closing happens without the lock.
 */
#include "store/pool.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tarnix::store {

using Clock = std::chrono::steady_clock;

// Moving empties the source's pointers, so its destructor gives nothing back and the connection
// returns once.
Lease::Lease(Lease&& other) noexcept
    : pool_(std::move(other.pool_)), connection_(std::move(other.connection_)), born_(other.born_) {}

Lease::~Lease() {
    if (pool_ && connection_) pool_->give_back(std::move(connection_), born_);
}

// The thread gets a raw pointer: a shared one would keep the pool alive for good, and the
// destructor that stops the thread would not run.
std::shared_ptr<Pool> Pool::create(std::filesystem::path path, PoolOptions options) {
    auto pool = std::shared_ptr<Pool>(new Pool(std::move(path), options));
    pool->reaper_ = std::thread([raw = pool.get()] { raw->reap(); });
    return pool;
}

// Runs only when no lease is left, since each holds a shared pointer to the pool. The thread must
// be joined before the members it reads are destroyed.
Pool::~Pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    reaper_wake_.notify_all();
    if (reaper_.joinable()) reaper_.join();
}

// The earlier of the two limits. With the defaults, a connection born at minute 0 and returned at
// minute 25 is due at minute 30 by its lifetime, not at 35 by idling.
Clock::time_point Pool::due(const Idle& idle) const {
    return std::min(idle.since + options_.idle_timeout, idle.born + options_.max_lifetime);
}

void Pool::retire_due(Clock::time_point now, std::vector<std::unique_ptr<Connection>>& retired) {
    std::erase_if(idle_, [&](Idle& idle) {
        if (usable(*idle.connection, idle.born, now) && now < due(idle)) return false;
        retired.push_back(std::move(idle.connection));
        --open_;
        return true;
    });
}

// Sleeps until the first idle connection is due, closes what is due, and so on
// until the pool goes. Lent connections are not its business.
void Pool::reap() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::vector<std::unique_ptr<Connection>> retired;
        retire_due(Clock::now(), retired);
        if (!retired.empty()) {
            // A waiter may open a new connection in the freed place.
            changed_.notify_all();
            // Closing may take time, so it happens unlocked. Idle connections and stopping_ may
            // change meanwhile, hence the fresh pass afterwards.
            lock.unlock();
            retired.clear();
            lock.lock();
            continue;
        }
        // Neither wait has a predicate: whatever wakes it, the loop checks stopping_ and the due
        // times again. give_back wakes it for a newly idle connection.
        if (idle_.empty()) {
            reaper_wake_.wait(lock);
        } else {
            auto next = due(idle_.front());
            for (const Idle& idle : idle_) next = std::min(next, due(idle));
            reaper_wake_.wait_until(lock, next);
        }
    }
}

bool Pool::usable(const Connection& c, Clock::time_point born, Clock::time_point now) const {
    // A connection left inside a transaction would hand its half-done work to
    // the next user; it is retired like an old one.
    return !c.in_transaction() && now - born < options_.max_lifetime;
}

Result<Lease> Pool::acquire() {
    const auto deadline = Clock::now() + options_.acquire_timeout;
    // Declared before the lock and therefore destroyed after it, which keeps the closing outside
    // the lock on the early returns too.
    std::vector<std::unique_ptr<Connection>> retired;  // closed outside the lock
    std::unique_lock lock(mutex_);
    const auto ticket = next_ticket_++;
    queue_.push_back(ticket);
    // Only the ticket at the front may proceed, even when several waiters wake together; this
    // keeps the order of arrival.
    auto ready = [&] {
        if (queue_.front() != ticket) return false;
        // Idle connections that are due go now rather than being handed out.
        retire_due(Clock::now(), retired);
        return !idle_.empty() || open_ < options_.max_connections;
    };
    if (!changed_.wait_until(lock, deadline, ready)) {
        // The ticket may stand anywhere in the queue. Left behind, it would block everyone after
        // it once it reached the front.
        queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
        changed_.notify_all();
        return std::unexpected(AppError::db(
            fmt::format("pool timed out while waiting for an open connection ({} s)",
                        std::chrono::duration_cast<std::chrono::seconds>(options_.acquire_timeout).count())));
    }
    queue_.pop_front();
    if (!idle_.empty()) {
        // Takes the connection returned last, so the others can reach their idle time-out.
        Idle idle = std::move(idle_.back());
        idle_.pop_back();
        changed_.notify_all();
        return Lease(shared_from_this(), std::move(idle.connection), idle.born);
    }
    // Reserves the place before unlocking, so others cannot exceed the maximum while this
    // connection opens. A failed open gives the place back and wakes the waiters.
    ++open_;
    changed_.notify_all();
    lock.unlock();
    retired.clear();
    auto connection = Connection::open(path_, options_.connection);
    if (!connection) {
        lock.lock();
        --open_;
        changed_.notify_all();
        return std::unexpected(connection.error());
    }
    return Lease(shared_from_this(), std::move(*connection), Clock::now());
}

// A reusable connection stays counted in open_ and keeps its birth time, so being lent again does
// not extend its lifetime. One past its lifetime or still in a transaction frees its place and
// closes after the lock is released.
void Pool::give_back(std::unique_ptr<Connection> c, Clock::time_point born) {
    auto now = Clock::now();
    std::unique_ptr<Connection> retired;
    {
        std::lock_guard lock(mutex_);
        if (usable(*c, born, now)) {
            idle_.push_back(Idle{std::move(c), born, now});
            reaper_wake_.notify_all();
        } else {
            retired = std::move(c);
            --open_;
        }
        changed_.notify_all();
    }
}

std::size_t Pool::open_count() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace tarnix::store
