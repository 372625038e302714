#pragma once
// Named events to the shell page. Sending is fire-and-forget: a failure is
// logged at WARN and goes no further.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/webview_ops.hpp"

namespace tarnix::app {

inline constexpr const char* kShellWindow = "main";

// Sends `name` with `payload` to the window "main" (`shell` is its handle).
void emit_shell_event(const platform::WindowHandle& shell, std::string_view name, nlohmann::json payload);

// "tb:notice" with the text as a JSON string.
void emit_notice(const platform::WindowHandle& shell, std::string text);

// The WARN record of a failed send, shared with the "tb:state" publication.
void log_failed_send(std::string_view name, const AppError& error);
// The same record for an event the window thread dropped because the window was gone.
platform::LostEvent lost_send(std::string_view name);

}  // namespace tarnix::app
