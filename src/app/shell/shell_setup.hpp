#pragma once
// The one-time set-up of the shell page's own webview: its context menu offers
// editing commands only, and only on editable fields and selected text. Its other
// engine settings (no status bubble, no browser keys, clipboard reading as the
// only permission) are the engine's, fixed when it builds the main window.

#include <asio/awaitable.hpp>

#include "platform/context_menu.hpp"
#include "platform/webview_ops.hpp"

namespace tarnix::app {

// Keeps "cut", "copy", "paste", "pasteAndMatchStyle", "delete", "selectAll",
// "undo" and "redo", and separators between them (never two in a row, none
// first); everything when the target is neither editable nor selected text.
void filter_shell_context_menu(const platform::ContextMenuTarget& target, platform::ContextMenu& menu);

// Installs the filter on the webview "main" of the main window. No such webview:
// nothing happens; any other failure is logged at WARN "shell setup: {}".
asio::awaitable<void> configure_shell_webview(platform::WindowHandle main_window);

}  // namespace tarnix::app
