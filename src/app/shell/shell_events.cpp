/*
 * Sends named events to the shell page and gives both kinds of failure, returned at once or
 * reported later by callback, the same log line.
 */
#include "app/shell/shell_events.hpp"

#include "util/log.hpp"

namespace tarnix::app {

void log_failed_send(std::string_view name, const AppError& error) {
    log::get("tarnix_browser::app").warn("could not send {} to the shell: {}", name, error.display());
}

// The callback can run after the caller has returned, so it owns a copy of the name instead of the
// view.
platform::LostEvent lost_send(std::string_view name) {
    return [name = std::string(name)](const AppError& e) { log_failed_send(name, e); };
}

void emit_shell_event(const platform::WindowHandle& shell, std::string_view name, nlohmann::json payload) {
    auto sent = platform::emit_event(shell, std::string(name), std::move(payload), lost_send(name));
    if (!sent) log_failed_send(name, sent.error());
}

void emit_notice(const platform::WindowHandle& shell, std::string text) {
    emit_shell_event(shell, "tb:notice", nlohmann::json(std::move(text)));
}

}  // namespace tarnix::app
