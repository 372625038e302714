/*
 * Builds and recognises addresses of the program's own origin, and stops calls from other webviews
 * before the command table sees them.
 */
#include "platform/ipc.hpp"

#include "util/utf8.hpp"

namespace tarnix::platform {

// Leading slashes are dropped so that "index.html" and "/index.html" give the same address, with
// one slash after the origin.
std::string app_page_url(std::string_view page) {
    while (page.starts_with('/')) page.remove_prefix(1);
    return std::string(kAppOrigin) + "/" + std::string(page);
}

bool is_app_page(std::string_view url) {
    if (!url.starts_with(kAppOrigin)) return false;
    url.remove_prefix(kAppOrigin.size());
    // "tarnix-app://shellfish/" or "tarnix-app://shell:8/" is another origin.
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

bool guard_shell_invoke(IpcCall& call, const IpcCommands& commands) {
    if (call.webview_label != kShellWebviewLabel) {
        if (call.respond) call.respond(false, nlohmann::json(kNotAllowed));
        return true;
    }
    return commands(call);
}

void reject_unknown_command(IpcCall& call) {
    if (call.respond) call.respond(false, nlohmann::json("command " + cut_for_message(call.command) + " not found"));
}

}  // namespace tarnix::platform
