#include "state/boost.hpp"

namespace tarnix::state {

nlohmann::json boost_to_json_value(const Boost& boost) { return to_value(boost); }
void boost_to_json_text(const Boost& boost, std::string& out) { to_text(boost, out); }
nlohmann::json boost_shortcut_to_json_value(const BoostShortcut& shortcut) { return to_value(shortcut); }
void boost_shortcut_to_json_text(const BoostShortcut& shortcut, std::string& out) { to_text(shortcut, out); }

void boosts_to_json_text(const std::vector<Boost>& boosts, std::string& out) { to_text(boosts, out); }
Result<std::vector<Boost>> boosts_from_json_text(std::string_view text) { return from_text<std::vector<Boost>>(text); }

Result<BoostShortcut> boost_shortcut_from_json_value(const nlohmann::json& value) {
    return from_value<BoostShortcut>(value);
}
Result<std::vector<BoostShortcut>> boost_shortcuts_from_json_value(const nlohmann::json& value) {
    return from_value<std::vector<BoostShortcut>>(value);
}

}  // namespace tarnix::state
