#pragma once
// A wake-up signal for one waiter at a time.
//
// `notify()` wakes one waiting task; with nobody waiting it leaves one permit, so the
// next `wait()` returns at once. Permits do not add up: several notifications before
// a wait lead to one wake-up. A cancelled wait consumes nothing; a wake-up that races
// with cancellation is delivered, never lost.

#include <memory>

#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include "util/detail/token.hpp"

namespace tarnix::util {

class Notify {
public:
    Notify() : state_(std::make_shared<detail::TokenState>(false)) {}
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

    void notify() { state_->give(); }

    // Completes with void(std::error_code); `operation_aborted` when cancelled.
    template <class Token>
    auto async_wait(Token&& token) {
        return detail::TokenState::async_take(state_, std::forward<Token>(token));
    }

    // Throws `asio::system_error` when cancelled.
    asio::awaitable<void> wait() { co_await async_wait(asio::use_awaitable); }

private:
    std::shared_ptr<detail::TokenState> state_;
};

}  // namespace tarnix::util
