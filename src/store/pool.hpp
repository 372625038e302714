#pragma once
// A pool of SQLite connections on one database file: opened on demand, at most
// `max_connections` at once, waiting requests served first come, first served.
// A thread of the pool's own closes idle connections once they have been idle
// for `idle_timeout` or have lived `max_lifetime`, whether or not another
// request comes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/sqlite.hpp"

namespace tarnix::store {

struct PoolOptions {
    std::size_t max_connections = 4;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    OpenOptions connection;
};

class Pool;

// One connection borrowed from the pool; goes back when the lease is dropped.
class Lease {
public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

private:
    friend class Pool;
    Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> c, std::chrono::steady_clock::time_point born)
        : pool_(std::move(pool)), connection_(std::move(c)), born_(born) {}

    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point born_;
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    static std::shared_ptr<Pool> create(std::filesystem::path path, PoolOptions options = {});
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Waits for a free connection or a free place for a new one, at most the
    // acquire time-out; a connection that cannot be opened is a Db error.
    [[nodiscard]] Result<Lease> acquire();

    // Connections open now (lent or idle), for tests and benchmarks.
    std::size_t open_count() const;
    const std::filesystem::path& path() const { return path_; }
    const PoolOptions& options() const { return options_; }

private:
    friend class Lease;
    Pool(std::filesystem::path path, PoolOptions options) : path_(std::move(path)), options_(options) {}
    void give_back(std::unique_ptr<Connection> c, std::chrono::steady_clock::time_point born);
    bool usable(const Connection& c, std::chrono::steady_clock::time_point born,
                std::chrono::steady_clock::time_point now) const;

    struct Idle {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point born;
        std::chrono::steady_clock::time_point since;
    };
    // When an idle connection is due to be closed.
    std::chrono::steady_clock::time_point due(const Idle& idle) const;
    // Moves the idle connections that are due into `retired`; the caller holds the lock.
    void retire_due(std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<Connection>>& retired);
    void reap();

    const std::filesystem::path path_;
    const PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Idle> idle_;
    std::size_t open_ = 0;         // idle plus lent plus being opened
    std::uint64_t next_ticket_ = 0;
    std::deque<std::uint64_t> queue_;  // tickets of the waiters, in arrival order
    std::condition_variable reaper_wake_;
    bool stopping_ = false;
    std::thread reaper_;  // last: started once everything it reads exists
};

}  // namespace tarnix::store
