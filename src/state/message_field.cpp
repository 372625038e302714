/*
 * Reads one text member out of loosely shaped JSON, giving empty text for every mismatch instead
 * of throwing.
 */
#include "state/message_field.hpp"

#include <nlohmann/json.hpp>

namespace tarnix::state {

std::string message_field(const nlohmann::json& value) {
    if (!value.is_object()) return {};
    auto it = value.find("message");
    if (it == value.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace tarnix::state
