#pragma once
// A one-shot reply: one value from one sender to one receiver. A sender destroyed
// without sending (the work it stood for was dropped) is an error for the receiver.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "util/notify.hpp"

namespace tarnix::util {

// The reply's sender went away without a value.
struct ReplyDropped {};

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mutex;
    std::optional<T> value;
    bool done = false;  // a value was sent or the sender is gone
    bool receiver_alive = true;
    Notify ready;
};
}  // namespace detail

template <class T>
class ReplyReceiver;

template <class T>
class ReplySender {
public:
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        finish(std::nullopt);
        state_ = std::move(other.state_);
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { finish(std::nullopt); }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) && { return finish(std::move(value)); }

    bool receiver_gone() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_oneshot();
    explicit ReplySender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

    bool finish(std::optional<T> value) {
        if (!state_) return false;
        auto state = std::move(state_);
        bool delivered;
        {
            std::lock_guard lock(state->mutex);
            delivered = state->receiver_alive && value.has_value();
            if (delivered) state->value = std::move(value);
            state->done = true;
        }
        state->ready.notify();
        return delivered;
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class ReplyReceiver {
public:
    ReplyReceiver(ReplyReceiver&&) noexcept = default;
    ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ReplyReceiver(const ReplyReceiver&) = delete;
    ReplyReceiver& operator=(const ReplyReceiver&) = delete;
    ~ReplyReceiver() { close(); }

    // The value, or `ReplyDropped` when the sender went away without one. Receives
    // once; cancellation throws `asio::system_error` and keeps the reply receivable.
    asio::awaitable<std::expected<T, ReplyDropped>> receive() {
        for (;;) {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->done) {
                    if (!state_->value) co_return std::unexpected(ReplyDropped{});
                    T v = std::move(*state_->value);
                    state_->value.reset();
                    co_return v;
                }
            }
            co_await state_->ready.wait();
        }
    }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_oneshot();
    explicit ReplyReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

    void close() {
        if (!state_) return;
        std::optional<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->value);
        }
        state_.reset();
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_oneshot() {
    auto s = std::make_shared<detail::OneshotState<T>>();
    return {ReplySender<T>(s), ReplyReceiver<T>(s)};
}

}  // namespace tarnix::util
