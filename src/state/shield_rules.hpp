#pragma once
// Per-site shield switches and permission decisions, kept in three extra keys
// of a workspace: `shieldDefaults` (object), `siteShields` (array of
// {origin, rules}) and `sitePermissions` (array of {allow, deny, origin}).
//
// The functions here work on those values themselves; finding the workspace,
// the lock and the publication are the callers'.

#include <string_view>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"

namespace tarnix::state {

// A schema-less object of shield switches; whatever arrives is stored.
using ShieldRules = nlohmann::json;

inline constexpr std::string_view site_shields_key = "siteShields";
inline constexpr std::string_view site_permissions_key = "sitePermissions";
inline constexpr std::string_view shield_defaults_key = "shieldDefaults";

// The nine known switches with their built-in defaults, four of them taken
// from the settings when those hold flags (or, for autoplay, the mode text).
ShieldRules builtin_shield_rules(const Settings& settings);

// Makes `target` an object if it is not one, then applies the patch's members:
// null removes the key, anything else replaces it whole.
void merge_rules_patch(nlohmann::json& target, const nlohmann::json& patch);

// Makes `value` an array if it is not one and gives it back.
nlohmann::json& ensure_array(nlohmann::json& value);

// The first element that is an object whose `origin` is a text equal to
// `origin` byte for byte; null when `list` is no array or holds none.
const nlohmann::json* find_site_entry(const nlohmann::json& list, std::string_view origin);
nlohmann::json* find_site_entry(nlohmann::json& list, std::string_view origin);

// {defaults, effective, siteOverride} for one origin from the settings and the
// workspace's `shieldDefaults` and `siteShields` values (null when missing).
nlohmann::json shield_rules_for(const Settings& settings, const nlohmann::json& shield_defaults,
                                const nlohmann::json& site_shields, std::string_view origin);

// Merges `patch` into the site's rules, or appends a new entry holding a copy
// of the whole patch (null members included).
void set_site_shield_rules_in(nlohmann::json& site_shields, std::string_view origin, const nlohmann::json& patch);

// Removes every entry for the origin; a value that is no array becomes [].
void remove_site_entry_in(nlohmann::json& list, std::string_view origin);

// `merge_rules_patch` on the workspace's defaults.
void set_shield_defaults_in(nlohmann::json& shield_defaults, const nlohmann::json& patch);

// Puts the permission name in the entry's `allow` or `deny` list for the
// decisions "allow" and "deny", in neither for any other decision, then drops
// every element that is no object with a non-empty `allow` or `deny`.
void set_site_permission_in(nlohmann::json& site_permissions, std::string_view origin, std::string_view permission,
                            std::string_view decision);

}  // namespace tarnix::state
