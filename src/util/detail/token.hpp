#pragma once
// One token handed to one waiter at a time: the core that the wake-up signal and the
// coroutine lock share. `give()` hands the token straight to the longest live waiter,
// or keeps it when nobody waits; a kept token does not add up (at most one). A
// cancelled wait leaves the queue and takes nothing; a hand-off that races with the
// cancellation wins, so the token is never lost.

#include <deque>
#include <memory>
#include <mutex>

#include "util/detail/park.hpp"

namespace tarnix::util::detail {

class TokenState {
public:
    explicit TokenState(bool available) : available_(available) {}

    // The token if it is free now.
    bool try_take() {
        std::lock_guard lock(mutex_);
        if (!available_) return false;
        available_ = false;
        return true;
    }

    void give() {
        std::lock_guard lock(mutex_);
        while (!waiters_.empty()) {
            auto w = std::move(waiters_.front());
            waiters_.pop_front();
            // A waiter that was cancelled or whose context is gone passes the token on.
            if (auto resume = w->take()) {
                resume({});
                return;
            }
        }
        available_ = true;
    }

    // Completes with void(std::error_code) once the token is taken;
    // `operation_aborted` when cancelled.
    template <class Token>
    static auto async_take(const std::shared_ptr<TokenState>& state, Token&& token) {
        std::weak_ptr<TokenState> weak = state;
        return async_park(
            [state](std::shared_ptr<Parked> p) {
                std::unique_lock lock(state->mutex_);
                if (state->available_) {
                    // Given between the first try and parking.
                    if (auto resume = p->take()) {
                        state->available_ = false;
                        lock.unlock();
                        resume({});
                    }
                } else {
                    state->waiters_.push_back(std::move(p));
                }
            },
            [weak](const std::shared_ptr<Parked>& p) {
                if (auto state = weak.lock()) {
                    std::lock_guard lock(state->mutex_);
                    std::erase(state->waiters_, p);
                }
            },
            std::forward<Token>(token));
    }

private:
    std::mutex mutex_;
    bool available_;
    std::deque<std::shared_ptr<Parked>> waiters_;
};

}  // namespace tarnix::util::detail
