#pragma once
// Small records that are only written (a key combination from a page, a page's
// blocking counters, an importable browser profile) and two JSON helpers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/key_combo.hpp"
#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// Reported by the engines; its JSON record lives here.
using platform::KeyCombo;

struct ShieldStats {
    std::uint64_t videos_blocked = 0;
    std::uint64_t scripts_blocked = 0;
    std::uint64_t https_upgrades = 0;
    std::uint64_t third_party_cookies_blocked = 0;

    bool operator==(const ShieldStats&) const = default;
};

struct ImportableProfile {
    std::string browser;
    std::string display_name;
    std::string profile_dir;
    std::string profile_name;
    std::optional<std::string> profile_label;
    std::uint64_t bookmark_count = 0;
    bool has_history = false;
    std::optional<std::string> account_name;
    std::optional<std::string> account_email;
    std::optional<std::string> account_avatar;

    bool operator==(const ImportableProfile&) const = default;
};

template <>
struct JsonRecord<KeyCombo> {
    static constexpr std::string_view name = "KeyCombo";
    static constexpr auto fields = std::tuple{
        json_field<&KeyCombo::key>("key"),
        json_field<&KeyCombo::ctrl>("ctrl"),
        json_field<&KeyCombo::shift>("shift"),
        json_field<&KeyCombo::alt>("alt"),
    };
};

template <>
struct JsonRecord<ShieldStats> {
    static constexpr std::string_view name = "ShieldStats";
    static constexpr auto fields = std::tuple{
        json_field<&ShieldStats::videos_blocked>("videosBlocked"),
        json_field<&ShieldStats::scripts_blocked>("scriptsBlocked"),
        json_field<&ShieldStats::https_upgrades>("httpsUpgrades"),
        json_field<&ShieldStats::third_party_cookies_blocked>("thirdPartyCookiesBlocked"),
    };
};

template <>
struct JsonRecord<ImportableProfile> {
    static constexpr std::string_view name = "ImportableProfile";
    static constexpr auto fields = std::tuple{
        json_field<&ImportableProfile::browser>("browser"),
        json_field<&ImportableProfile::display_name>("displayName"),
        json_field<&ImportableProfile::profile_dir>("profileDir"),
        json_field<&ImportableProfile::profile_name>("profileName"),
        json_field<&ImportableProfile::profile_label>("profileLabel"),
        json_field<&ImportableProfile::bookmark_count>("bookmarkCount"),
        json_field<&ImportableProfile::has_history>("hasHistory"),
        json_field<&ImportableProfile::account_name>("accountName"),
        json_field<&ImportableProfile::account_email>("accountEmail"),
        json_field<&ImportableProfile::account_avatar>("accountAvatar"),
    };
};

nlohmann::json key_combo_to_json_value(const KeyCombo& combo);
void key_combo_to_json_text(const KeyCombo& combo, std::string& out);
nlohmann::json shield_stats_to_json_value(const ShieldStats& stats);
void shield_stats_to_json_text(const ShieldStats& stats, std::string& out);
nlohmann::json importable_profile_to_json_value(const ImportableProfile& profile);
void importable_profile_to_json_text(const ImportableProfile& profile, std::string& out);

// A JSON array of texts; anything else fails with the reader's error.
[[nodiscard]] Result<std::vector<std::string>> strings_from_json_value(const nlohmann::json& value);

// JSON text holding exactly one array of two numbers, such as "[320, 240.5]".
[[nodiscard]] Result<std::pair<double, double>> parse_number_pair(std::string_view text);

// The first element of `list` (an array) that is an object whose `storeId` is a
// string equal to `store_id`; a pointer into the list, or null.
nlohmann::json* find_extension_ref_by_store_id(nlohmann::json& list, std::string_view store_id);

}  // namespace tarnix::state
