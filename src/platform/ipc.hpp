#pragma once
// IPC from pages to the native side. Both engines hand every call they receive
// to `guard_shell_invoke`; only the shell page's own webview ("main") gets past it.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnix::platform {

// Answers the page once: resolved with a value, or rejected with one. Callable
// from any thread; the engine carries the answer to its own thread.
using IpcResponder = std::move_only_function<void(bool resolved, nlohmann::json value)>;

// One call as the engine received it.
struct IpcCall {
    std::string command;
    std::string webview_label;  // the calling webview's own label, not its window's
    std::string window_label;
    nlohmann::json arguments;   // the call's named arguments, one JSON object
    IpcResponder respond;
};

// The command table: takes the call and answers whether it handled it.
using IpcCommands = std::function<bool(IpcCall&)>;

inline constexpr const char* kShellWebviewLabel = "main";
inline constexpr const char* kNotAllowed = "not allowed";

// The program's own origin: where the engines serve the embedded shell page.
inline constexpr std::string_view kAppOrigin = "tarnix-app://shell";
// The address of one of the program's own pages ("index.html").
std::string app_page_url(std::string_view page);
// True for an address under the program's own origin, and only for those.
bool is_app_page(std::string_view url);

// Admits only the webview labelled exactly "main"; any other caller is rejected
// with the JSON string "not allowed" and counts as handled. Runs on the engine's
// thread and never waits.
bool guard_shell_invoke(IpcCall& call, const IpcCommands& commands);

// The rejection a framework gives a call whose command has no handler.
void reject_unknown_command(IpcCall& call);

}  // namespace tarnix::platform
