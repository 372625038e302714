#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tarnix::state {

// The text under "message" when `value` is an object holding a text there; else "".
std::string message_field(const nlohmann::json& value);

}  // namespace tarnix::state
