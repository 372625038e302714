#pragma once
// The "window" IPC command: the frameless main window's own controls, as the
// shell page asks for them ({"op": "minimize" | "toggleMaximize" | "close" |
// "startDrag" | "isFullscreen" | "isMaximized" | "setFullscreen", "value"?}).

#include "platform/ipc.hpp"
#include "platform/platform.hpp"

namespace tarnix::bridge {

// Handles a call named "window" on the window thread, on the window that holds the
// calling webview, and answers it: null, or a boolean for the two questions. A
// window that is gone, an unknown op or a `value` of setFullscreen that is no
// boolean is refused; an engine failure rejects with its text. Any other command
// is not handled.
bool invoke_window_command(platform::IpcCall& call, platform::Platform& engine);

}  // namespace tarnix::bridge
