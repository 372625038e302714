#include "platform/ipc.hpp"

#include "util/utf8.hpp"

namespace tarnix::platform {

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
