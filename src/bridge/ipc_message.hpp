#pragma once
// Reading the IPC message text the shell page posts: {"command", "payload"}.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/app_error.hpp"

namespace tarnix::bridge {

struct IpcMessage {
    std::string command;
    // The "payload" member; an empty object when the message has none.
    nlohmann::json payload = nlohmann::json::object();
};

// Reads the message with the record readers' rules (nesting at most 127 levels,
// nothing but white space after the value, a NUL byte included) and refuses a
// top-level key given twice, so that no copy of a second "command" can slip by.
// Errors: Json with the reader's text and position; Invalid when "command" is
// missing or not text.
[[nodiscard]] Result<IpcMessage> read_ipc_message(std::string_view text);

}  // namespace tarnix::bridge
