#pragma once
// Admission of IPC calls: before any handler runs, a call must come from a webview
// and a page that the one grant names, for a command the grant allows.
//
// The invocation key of this layer is the shell view's message handler itself:
// the engines register it only on the shell view's own content manager (tab views
// have their own, without it), and hand over only what arrives through it. A key
// text inside the message would add nothing, since the only page that could
// send one is the page that already holds the handler.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ipc.hpp"
#include "platform/platform.hpp"

namespace tarnix::platform {

struct Capability {
    std::span<const std::string_view> webviews;  // exact labels
    std::span<const std::string_view> windows;   // exact labels of holding windows
    bool local_only = true;                      // pages of the program's own origin only
    std::span<const std::string_view> commands;  // exact names, see `admission_name`
};

// The one grant: the webview "main", its own pages, and these ten commands:
// "bridge", "event:listen", "event:unlisten", "window:close", "window:minimize",
// "window:toggleMaximize", "window:startDrag", "window:isFullscreen",
// "window:setFullscreen", "window:isMaximized".
extern const Capability main_capability;

// The name a call is admitted under: the command, or for the "window" command
// "window:" and its `op` ("window" alone when the op is not text).
std::string admission_name(const IpcCall& call);

// None: admitted. Otherwise the refusal the page's promise rejects with,
// "Command {name} not allowed by ACL". Reads constant data only.
std::optional<std::string> admit_ipc_call(const Capability& grant, std::string_view command,
                                          const IpcSender& sender);

}  // namespace tarnix::platform
