#pragma once
// The main window's own webview: the shell page, served from the program's assets on
// the app scheme in a web context of its own, talking to the native side through one
// script message handler with reply. Window thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

#include "config/shell_assets.hpp"
#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// The scheme of the program's own origin (kAppOrigin); only the shell view's context knows it.
inline constexpr const char* kAppScheme = "tarnix-app";
// The page's message handler and its event entry.
inline constexpr const char* kMessageHandler = "tarnix";

// Answers a request's path ("/", "/assets/x.js") from the program's assets; a page
// document's policy goes out as the Content-Security-Policy header.
using ShellAssets = std::function<Result<config::ServedAsset>(std::string_view path)>;

// Each message text of the page with the address of the page that sent it, and the
// reply that carries the answer back.
using ShellMessages = std::function<void(std::string page_url, std::string message, IpcReply reply)>;

struct ShellViewSpec {
    std::filesystem::path data_folder;  // the view's own persistent storage
    std::string page;                   // a path of the assets ("index.html")
    ShellAssets assets;
    ShellMessages messages;
    util::WindowThread* window_thread = nullptr;  // where replies are handed to the page
};

// Builds the view (floating reference sunk; the caller owns one reference) and starts
// loading the page. Navigations off the program's origin are refused and logged.
WebKitWebView* shell_view_new(const ShellViewSpec& spec);

// The reply envelope the page's transport reads: {"ok":true,"value":…} or
// {"ok":false,"error":"display text"}.
std::string reply_envelope(const Result<std::string>& answer);

// Trims the engine's menu for the shell page: true when a menu shows at all (on an
// editable field or a selection), holding only the editing items, never starting
// with a separator or holding two in a row.
bool trim_shell_menu(WebKitContextMenu* menu, bool editable, bool selection);

// Calls `window.__tbEmit(event, payload)` in the page, both as text arguments.
void emit_to_page(WebKitWebView* view, const std::string& event, const std::string& payload_json);

}  // namespace tarnix::platform::gtk
