/*
 * Carries messages from the webviews to the bridge and the answers back. The handler set by
 * `install_ipc` reads the envelope, asks for admission and passes the call to `handle_ipc`, which
 * runs under the shell guard and tries the `bridge` command before the window commands. A bridge
 * call is spawned on the executor, so its answer arrives later through the `respond` function
 * moved into the completion handler.
 */
#include "bridge/ipc_command.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <fmt/format.h>

#include "bridge/dispatch.hpp"
#include "bridge/ipc_message.hpp"
#include "bridge/window_command.hpp"
#include "platform/ipc_admission.hpp"
#include "util/log.hpp"

namespace tarnix::bridge {

namespace {

constexpr const char* kCommand = "bridge";

// The framework's own rejection of a call whose named argument it cannot read.
Json argument_refusal(const char* key, const char* expected, const Json& arguments) {
    // Arguments that are not an object count as a missing key. For `method` the text reads:
    // invalid args `method` for command `bridge`: command bridge missing required key method.
    if (!arguments.is_object() || !arguments.contains(key))
        return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, kCommand,
                           kCommand, key);
    return fmt::format("invalid args `{}` for command `{}`: expected {}", key, kCommand, expected);
}

}  // namespace

// The result tells whether the command was `bridge`, not whether it succeeded. Refused arguments
// are answered here and still give true, so the caller does not answer a second time.
bool invoke_handler(platform::IpcCall& call, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor) {
    if (call.command != kCommand) return false;
    const Json& arguments = call.arguments;
    // `contains` comes first because `operator[]` on a const object requires the key to exist.
    const Json* method = arguments.is_object() && arguments.contains("method") ? &arguments["method"] : nullptr;
    const Json* args = arguments.is_object() && arguments.contains("args") ? &arguments["args"] : nullptr;
    if (method == nullptr || !method->is_string()) {
        call.respond(false, argument_refusal("method", "a string", arguments));
        return true;
    }
    if (args == nullptr || !args->is_array()) {
        call.respond(false, argument_refusal("args", "a sequence", arguments));
        return true;
    }
    // Name and arguments are copied out because the coroutine can outlive `call`, which is a local
    // of the handler in `install_ipc`.
    std::string name = method->get<std::string>();
    Args list = args->get<Args>();
    asio::co_spawn(executor, bridge(std::move(app), name, std::move(list)),
                   [respond = std::move(call.respond), name](std::exception_ptr fault, BridgeAnswer answer) mutable {
                       if (fault) {
                           // Only an allocation failure or the like gets here; the page still gets its answer.
                           log::get("tarnix_browser::bridge").error("bridge method {} did not finish", name);
                           respond(false, Json(fmt::format("{} did not finish", name)));
                           return;
                       }
                       respond(answer.ok, std::move(answer.value));
                   });
    return true;
}

bool handle_ipc(platform::IpcCall& call, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor,
                platform::Platform* windows) {
    return platform::guard_shell_invoke(call, [&](platform::IpcCall& admitted) {
        // The window commands are tried only when the command is not `bridge`, and only when
        // `windows` is given.
        return invoke_handler(admitted, app, executor) || (windows && invoke_window_command(admitted, *windows));
    });
}

// The handler shares ownership of `app` but holds `engine` by reference, so the engine must exist
// for as long as the handler can be called.
void install_ipc(platform::Platform& engine, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor) {
    engine.set_ipc_handler([app = std::move(app), executor, &engine](const platform::IpcSender& sender,
                                                                      std::string message, platform::IpcReply reply) {
        const std::string& webview_label = sender.webview_label;
        // `respond` is copied into the call and also used directly below; the shared pointer lets
        // both copies reach the one reply.
        auto shared_reply = std::make_shared<platform::IpcReply>(std::move(reply));
        auto respond = [shared_reply](bool resolved, Json value) {
            if (resolved) {
                (*shared_reply)(value.dump(-1, ' ', false, Json::error_handler_t::replace));
            } else {
                (*shared_reply)(std::unexpected(
                    AppError::invalid(value.is_string() ? value.get<std::string>() : value.dump())));
            }
        };
        auto envelope = read_ipc_message(message);
        platform::IpcCall call;
        call.webview_label = webview_label;
        call.window_label = sender.window_label;
        call.respond = respond;
        if (!envelope) {
            // The guard still decides first: a refused caller learns nothing more.
            if (webview_label != platform::kShellWebviewLabel) {
                respond(false, Json(platform::kNotAllowed));
            } else {
                respond(false, Json("The message could not be read."));
            }
            return;
        }
        call.command = std::move(envelope->command);
        call.arguments = std::move(envelope->payload);
        // Comes after the call is filled in, because the name to admit is derived from it.
        if (auto refusal = platform::admit_ipc_call(platform::main_capability, platform::admission_name(call), sender)) {
            respond(false, Json(*refusal));
            return;
        }
        // `invoke_handler` gives false without responding, so a command that the window commands
        // do not take either is answered here.
        if (!handle_ipc(call, app, executor, &engine)) platform::reject_unknown_command(call);
    });
}

}  // namespace tarnix::bridge
