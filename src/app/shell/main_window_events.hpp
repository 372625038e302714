#pragma once
// The one listener of the main window's events.

#include <memory>

#include <asio/any_io_executor.hpp>

#include "app/browser_app.hpp"
#include "placement/placement.hpp"
#include "platform/platform.hpp"

namespace tarnix::app {

// Window thread, once per event of the window "main":
// - resized, scale changed: the placement copy is read again, the content webviews
//   are laid out at once (WARN "resize: {}" on failure), then the maximize watch;
// - close requested: the placement copy is read again, then the whole state is
//   saved on the runtime while this thread waits, with nothing posted to it (ERROR
//   "saving on exit failed: {}" on failure); then, unless `updateAutoCheck` is false,
//   a downloaded update is installed (the process ends there); the window closes
//   afterwards all the same.
void handle_main_window_event(const std::shared_ptr<BrowserApp>& app, placement::MainWindowTracker& tracker,
                              asio::any_io_executor runtime, const platform::WindowEvent& event);

}  // namespace tarnix::app
