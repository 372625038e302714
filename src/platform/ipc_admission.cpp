/*
 * Checks a call's admission name and sender against a grant. Names and labels match exactly, an
 * empty list matches nothing, and one matching label, the webview's or its window's, is enough.
 */
#include "platform/ipc_admission.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace tarnix::platform {

namespace {

constexpr std::string_view main_webviews[] = {"main"};
constexpr std::string_view main_commands[] = {
    "bridge",          "event:listen",        "event:unlisten",     "window:close",
    "window:minimize", "window:toggleMaximize", "window:startDrag", "window:isFullscreen",
    "window:setFullscreen", "window:isMaximized",
};

bool listed(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// The window list is empty, so holding the label "main" as a window admits nobody; the webview
// itself must have it.
const Capability main_capability{main_webviews, {}, true, main_commands};

std::string admission_name(const IpcCall& call) {
    if (call.command != "window") return call.command;
    const auto& args = call.arguments;
    // The test for "op" comes before the lookup because indexing a const JSON object by a missing
    // key is undefined. A call without a text op stays "window", which main_capability does not
    // list.
    if (args.is_object() && args.contains("op") && args["op"].is_string())
        return "window:" + args["op"].get<std::string>();
    return call.command;
}

std::optional<std::string> admit_ipc_call(const Capability& grant, std::string_view command,
                                          const IpcSender& sender) {
    const bool admitted = listed(grant.commands, command) &&
                          (listed(grant.webviews, sender.webview_label) || listed(grant.windows, sender.window_label)) &&
                          (!grant.local_only || is_app_page(sender.page_url));
    if (admitted) return std::nullopt;
    return fmt::format("Command {} not allowed by ACL", cut_for_message(command));
}

}  // namespace tarnix::platform
