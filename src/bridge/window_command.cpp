/*
 * Carries out the shell page's window controls and answers each one over the same IPC call. A call
 * passes through three gates in order: the command name, the type of `op`, and the look-up of the
 * window by label; only then is the operation matched by its text. Every path that takes the call
 * responds to it exactly once, either directly or through the answer helper, which turns an engine
 * result into a resolve or a reject.
 */
#include "bridge/window_command.hpp"

#include <fmt/format.h>

namespace tarnix::bridge {

namespace {

using Json = nlohmann::json;

template <class T>
void answer(platform::IpcCall& call, const Result<T>& result) {
    if (!result) {
        call.respond(false, Json(result.error().display()));
    } else if constexpr (std::is_void_v<T>) {
        call.respond(true, Json());
    } else {
        call.respond(true, Json(*result));
    }
}

}  // namespace

bool invoke_window_command(platform::IpcCall& call, platform::Platform& engine) {
    if (call.command != "window") return false;
    const Json& args = call.arguments;
    // The order of the tests matters: on a const object nlohmann's operator[] must not be used
    // with a missing key, so contains() has to guard it.
    if (!args.is_object() || !args.contains("op") || !args["op"].is_string()) {
        call.respond(false, Json("invalid args `op` for command `window`: expected a string"));
        // True means that the call was taken and answered, even when the answer is a refusal.
        return true;
    }
    const std::string op = args["op"].get<std::string>();
    platform::Window* window = engine.window(call.window_label);
    if (!window) {
        call.respond(false, Json(AppError::not_found("Window").display()));
        return true;
    }
    if (op == "minimize") {
        answer(call, window->minimize());
    } else if (op == "toggleMaximize") {
        answer(call, window->toggle_maximize());
    } else if (op == "close") {
        // The listener's close path (the save) runs inside; the answer comes after it.
        answer(call, window->request_close());
    } else if (op == "startDrag") {
        answer(call, window->start_drag());
    } else if (op == "isFullscreen") {
        answer(call, window->is_fullscreen());
    } else if (op == "isMaximized") {
        answer(call, window->is_maximized());
    } else if (op == "setFullscreen") {
        if (!args.contains("value") || !args["value"].is_boolean()) {
            call.respond(false, Json("invalid args `value` for command `window`: expected a boolean"));
        } else {
            answer(call, window->set_fullscreen(args["value"].get<bool>()));
        }
    } else {
        call.respond(false, Json(fmt::format("unknown window operation {}", op)));
    }
    return true;
}

}  // namespace tarnix::bridge
