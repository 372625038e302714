#pragma once
// Boosts: per-site user style sheets, scripts and keyboard shortcuts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

struct BoostShortcut {
    std::string keys;    // "Ctrl+Alt+Shift+K"; empty never applies
    std::string action;  // "click", "focus", "open", "top", "bottom", "js"; other texts are kept
    std::string value;

    bool operator==(const BoostShortcut&) const = default;
};

struct Boost {
    std::string id;
    std::string origin;
    std::string label;
    std::string css;
    std::string js;
    std::vector<BoostShortcut> shortcuts;
    bool enabled = false;  // a stored boost without the key reads as disabled
    std::int64_t created_at = 0;

    bool operator==(const Boost&) const = default;
};

template <>
struct JsonRecord<BoostShortcut> {
    static constexpr std::string_view name = "BoostShortcut";
    static constexpr auto fields = std::tuple{
        json_field<&BoostShortcut::keys>("keys"),
        json_field<&BoostShortcut::action>("action"),
        json_field<&BoostShortcut::value>("value"),
    };
};

template <>
struct JsonRecord<Boost> {
    static constexpr std::string_view name = "Boost";
    static constexpr auto fields = std::tuple{
        json_field<&Boost::id>("id"),
        json_field<&Boost::origin>("origin"),
        json_field<&Boost::label>("label"),
        json_field<&Boost::css>("css"),
        json_field<&Boost::js>("js"),
        json_field<&Boost::shortcuts>("shortcuts"),
        json_field<&Boost::enabled>("enabled"),
        json_field<&Boost::created_at>("createdAt"),
    };
};

nlohmann::json boost_to_json_value(const Boost& boost);
void boost_to_json_text(const Boost& boost, std::string& out);
nlohmann::json boost_shortcut_to_json_value(const BoostShortcut& shortcut);
void boost_shortcut_to_json_text(const BoostShortcut& shortcut, std::string& out);

// The "boosts" document: one JSON array of boosts.
void boosts_to_json_text(const std::vector<Boost>& boosts, std::string& out);
[[nodiscard]] Result<std::vector<Boost>> boosts_from_json_text(std::string_view text);

[[nodiscard]] Result<BoostShortcut> boost_shortcut_from_json_value(const nlohmann::json& value);
// Requires an array: "invalid type: ..., expected a sequence" otherwise.
[[nodiscard]] Result<std::vector<BoostShortcut>> boost_shortcuts_from_json_value(const nlohmann::json& value);

}  // namespace tarnix::state
