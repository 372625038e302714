#pragma once
// A first-come-first-served lock for coroutines: waiting suspends the task, not its
// thread, and the lock may be held across awaits. Unlocking hands the lock straight to
// the longest waiter. A cancelled wait leaves the queue; a hand-off that races with the
// cancellation wins, so the lock is never lost.

#include <memory>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include "util/detail/token.hpp"

namespace tarnix::util {

class AsyncMutex {
    using State = detail::TokenState;

public:
    class Guard {
    public:
        Guard() = default;  // holds nothing
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&& other) noexcept {
            release();
            state_ = std::move(other.state_);
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (auto s = std::move(state_)) s->give();  // to the longest waiter, or free
        }
        bool owns_lock() const { return state_ != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    AsyncMutex() : state_(std::make_shared<State>(true)) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Throws `asio::system_error` when the wait is cancelled (the lock is not held then).
    asio::awaitable<Guard> lock() {
        if (state_->try_take()) co_return Guard(state_);
        auto op = State::async_take(state_, asio::use_awaitable);
        co_await std::move(op);
        co_return Guard(state_);
    }

    // The lock if it is free now.
    std::optional<Guard> try_lock() {
        if (state_->try_take()) return Guard(state_);
        return std::nullopt;
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnix::util
