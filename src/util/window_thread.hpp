#pragma once
// Running a closure on the window thread and awaiting its reply.
//
// The window thread (the one that owns every webview) is given by the platform layer.
// A closure that never runs because the loop is gone is destroyed there, which drops
// its reply: the awaiting side sees `ReplyDropped` rather than waiting forever.

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

#include "util/oneshot.hpp"

namespace tarnix::util {

class WindowThread {
public:
    using Task = std::move_only_function<void()>;
    virtual ~WindowThread() = default;

    // Queues `task` to run on the window thread, in posting order. Callable from any
    // thread. False when the loop has ended: the task is then destroyed unrun. A task
    // still queued when the loop ends is destroyed unrun as well.
    virtual bool post(Task task) = 0;
    // True on the window thread itself.
    virtual bool on_window_thread() const = 0;
};

// `void` results travel as `std::monostate`.
template <class R>
using ReplyValue = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

// Runs `f(sender)` on the window thread; `f` replies through the sender now or later
// (from an engine callback), or drops it, which is an error for the receiver.
template <class R, class F>
ReplyReceiver<R> post_with_reply_sender(WindowThread& window, F f) {
    auto [tx, rx] = make_oneshot<R>();
    window.post([f = std::move(f), tx = std::move(tx)]() mutable { f(std::move(tx)); });  // refused: tx dropped
    return std::move(rx);
}

// Runs `f()` on the window thread; its result is the reply.
template <class F>
auto post_with_reply(WindowThread& window, F f) -> ReplyReceiver<ReplyValue<std::invoke_result_t<F&>>> {
    using R = std::invoke_result_t<F&>;
    return post_with_reply_sender<ReplyValue<R>>(window, [f = std::move(f)](ReplySender<ReplyValue<R>> tx) mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            std::move(tx).send(std::monostate{});
        } else {
            std::move(tx).send(f());
        }
    });
}

}  // namespace tarnix::util
