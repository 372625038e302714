#pragma once
// The main window comes back where the user left it: its normal rectangle, and
// maximized if it was.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>

#include "platform/platform.hpp"
#include "state/window_records.hpp"

namespace tarnix::placement {

// The main window's placement as the platform's window reads it; none while a
// change of window mode is pending or when it cannot be read. The platform
// layer's main window gives it; the application reads it for every save.
class MainWindowPlacement {
public:
    virtual ~MainWindowPlacement() = default;
    virtual std::optional<state::Placement> capture() = 0;
    // Reads the window again where that needs the window thread; the periodic check
    // calls it before `capture` so that a move alone is seen.
    virtual asio::awaitable<void> refresh(platform::Platform&) { co_return; }
};

// The saved form of a window's placement: the normal rectangle as read, and
// maximized when the window is maximized or, minimized, comes back maximized.
state::Placement placement_of(const platform::WindowPlacement& window);

// Window thread, once at start-up while the window is hidden. An empty saved
// rectangle keeps the window's own (the maximized state still applies); the
// window puts aside a rectangle that lies on no monitor. A window whose placement
// cannot be read is left alone; a refused change is logged at WARN.
void restore_window_placement(const state::Placement& saved, platform::Window& window);

// The main window's placement as last read on the window thread. Saves run on
// the runtime, also while the window thread waits for the save on close, so they
// read this copy and never wait on the window thread; it is read again at every
// resize, scale change and close request, and by the periodic check (a move alone).
class MainWindowTracker final : public MainWindowPlacement,
                                public std::enable_shared_from_this<MainWindowTracker> {
public:
    // Window thread. A placement that cannot be read leaves none.
    void refresh(platform::Window& window);
    std::optional<state::Placement> capture() override;
    // Runtime: reads the main window again on the window thread and waits for it;
    // nothing once a close has begun, since the window thread then waits for the save.
    asio::awaitable<void> refresh(platform::Platform& platform) override;
    // Window thread, when the close request arrives.
    void closing() { closing_ = true; }

private:
    std::mutex mutex_;
    std::optional<state::Placement> last_;
    std::atomic<bool> closing_{false};
};

}  // namespace tarnix::placement
