/*
 * Moves the main window's placement between the live window and its saved form. Restoring lays a
 * saved record over what the window reports now; tracking keeps a mutex-guarded copy that the
 * window thread renews and `capture` hands out without touching the window.
 */
#include "placement/placement.hpp"

#include "util/log.hpp"
#include "util/window_thread.hpp"

namespace tarnix::placement {

state::Placement placement_of(const platform::WindowPlacement& window) {
    const bool maximized = window.minimized ? window.restore_to_maximized : window.maximized;
    return state::Placement{window.left, window.top, window.right, window.bottom, maximized};
}

void restore_window_placement(const state::Placement& saved, platform::Window& window) {
    auto current = window.placement();
    if (!current) return;
    // Starting from the current placement lets the window's own edges stand when the saved
    // rectangle is empty: 0, 0, 0, 0 fails the test below.
    platform::WindowPlacement target = *current;
    if (saved.left < saved.right && saved.top < saved.bottom) {
        target.left = saved.left;
        target.top = saved.top;
        target.right = saved.right;
        target.bottom = saved.bottom;
    }
    target.maximized = saved.maximized;
    target.minimized = false;
    target.restore_to_maximized = false;
    if (auto r = window.set_placement(target); !r)
        log::get("tarnix_browser::placement").warn("the window could not go back to its place: {}", r.error().display());
}

void MainWindowTracker::refresh(platform::Window& window) {
    // Read before locking, so that `capture` on another thread does not wait for the window call.
    auto read = window.placement();
    std::lock_guard lock(mutex_);
    last_ = read ? std::optional(placement_of(*read)) : std::nullopt;
}

asio::awaitable<void> MainWindowTracker::refresh(platform::Platform& platform) {
    if (closing_) co_return;
    std::weak_ptr<MainWindowTracker> weak = weak_from_this();
    auto done = util::post_with_reply(platform.window_thread(), [weak, &platform] {
        auto self = weak.lock();
        // A close may begin between the post and this run, so `closing_` is tested again; the weak
        // pointer covers a tracker destroyed meanwhile.
        if (!self || self->closing_) return;
        if (platform::Window* window = platform.window("main")) self->refresh(*window);
    });
    // A refused post (the loop has ended) keeps the last copy.
    (void)co_await done.receive();
}

std::optional<state::Placement> MainWindowTracker::capture() {
    std::lock_guard lock(mutex_);
    return last_;
}

}  // namespace tarnix::placement
