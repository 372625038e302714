/*
 * Computes and edits shield rules and site permissions as JSON, without knowing about workspaces.
 * Rules are built in three layers: values from the settings, then the shield defaults, then the
 * entry for the origin, each laid over the one before by merge_rules_patch. The editing functions
 * change the caller's value in place and first bring it to the expected shape, so a null or a
 * wrongly typed value becomes an empty list or object. Origins are matched byte for byte, so
 * callers have to pass them in one spelling.
 */
#include "state/shield_rules.hpp"

#include <string>

namespace tarnix::state {

using nlohmann::json;

namespace {

// A value of the wrong type counts as missing, so the text "true" gives the fallback.
bool flag_or(const Settings& settings, const char* key, bool fallback) {
    if (!settings.is_object()) return fallback;
    auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

bool is_entry_for(const json& element, std::string_view origin) {
    if (!element.is_object()) return false;
    auto it = element.find("origin");
    return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == origin;
}

bool non_empty_array_member(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_array() && !it->empty();
}

void remove_text(json& list, std::string_view text) {
    json kept = json::array();
    for (auto& element : list) {
        if (!(element.is_string() && element.get_ref<const std::string&>() == text)) kept.push_back(std::move(element));
    }
    list = std::move(kept);
}

}  // namespace

ShieldRules builtin_shield_rules(const Settings& settings) {
    bool autoplay_block = false;
    if (settings.is_object()) {
        auto it = settings.find("videoAutoplayMode");
        autoplay_block = it != settings.end() && it->is_string() && it->get_ref<const std::string&>() == "block";
    }
    return {
        {"blockScripts", false},
        {"httpsUpgrade", flag_or(settings, "httpsOnlyMode", false)},
        {"blockThirdPartyCookies", flag_or(settings, "blockThirdPartyCookiesDefault", false)},
        {"fingerprint", "standard"},
        {"forgetful", false},
        {"blockPopups", flag_or(settings, "blockPopups", true)},
        {"blockAutoplay", autoplay_block},
        {"blockMedia", false},
        {"shieldsDown", false},
    };
}

void merge_rules_patch(json& target, const json& patch) {
    if (!target.is_object()) target = json::object();
    if (!patch.is_object()) return;
    for (const auto& [key, value] : patch.items()) {
        // Null removes a stored rule, so that the layer below applies again; merge_settings stores
        // null instead.
        if (value.is_null())
            target.erase(key);
        else
            target[key] = value;
    }
}

json& ensure_array(json& value) {
    if (!value.is_array()) value = json::array();
    return value;
}

const json* find_site_entry(const json& list, std::string_view origin) {
    if (!list.is_array()) return nullptr;
    for (const auto& element : list) {
        if (is_entry_for(element, origin)) return &element;
    }
    return nullptr;
}

json* find_site_entry(json& list, std::string_view origin) {
    // Casting away const is allowed since the list came in as non-const.
    return const_cast<json*>(find_site_entry(std::as_const(list), origin));
}

json shield_rules_for(const Settings& settings, const json& shield_defaults, const json& site_shields,
                      std::string_view origin) {
    json defaults = builtin_shield_rules(settings);
    if (shield_defaults.is_object()) merge_rules_patch(defaults, shield_defaults);

    json site_override = nullptr;
    if (const json* entry = find_site_entry(site_shields, origin)) {
        auto rules = entry->find("rules");
        if (rules != entry->end()) site_override = *rules;
    }
    json effective = defaults;
    // With blockPopups true in the defaults and {"blockPopups": false} for the site, effective has
    // false while defaults keeps true, because effective is a copy.
    if (site_override.is_object()) merge_rules_patch(effective, site_override);
    return {{"defaults", std::move(defaults)}, {"effective", std::move(effective)},
            {"siteOverride", std::move(site_override)}};
}

void set_site_shield_rules_in(json& site_shields, std::string_view origin, const json& patch) {
    json& list = ensure_array(site_shields);
    if (json* entry = find_site_entry(list, origin)) {
        // An entry without rules gets a null member here, which the merge turns into an object.
        merge_rules_patch((*entry)["rules"], patch);
        return;
    }
    list.push_back({{"origin", std::string(origin)}, {"rules", patch}});
}

void remove_site_entry_in(json& list, std::string_view origin) {
    if (!list.is_array()) {
        list = json::array();
        return;
    }
    json kept = json::array();
    for (auto& element : list) {
        if (!is_entry_for(element, origin)) kept.push_back(std::move(element));
    }
    list = std::move(kept);
}

void set_shield_defaults_in(json& shield_defaults, const json& patch) { merge_rules_patch(shield_defaults, patch); }

void set_site_permission_in(json& site_permissions, std::string_view origin, std::string_view permission,
                            std::string_view decision) {
    json& list = ensure_array(site_permissions);
    json* entry = find_site_entry(list, origin);
    if (!entry) {
        list.push_back({{"origin", std::string(origin)}, {"allow", json::array()}, {"deny", json::array()}});
        // Taken after push_back, which may move the elements and would make an earlier pointer
        // dangle.
        entry = &list.back();
    }
    // Clearing both lists first keeps a permission in at most one, and once: allowing "camera"
    // while it is denied moves it over. A decision other than allow or deny just clears it.
    remove_text(ensure_array((*entry)["allow"]), permission);
    remove_text(ensure_array((*entry)["deny"]), permission);
    if (decision == "allow" || decision == "deny") ensure_array((*entry)[std::string(decision)]).push_back(std::string(permission));

    // Entries with nothing allowed or denied are dropped across the whole list, and so are
    // elements that are not objects. The entry pointer must not be used from here on.
    json kept = json::array();
    for (auto& element : list) {
        if (element.is_object() && (non_empty_array_member(element, "allow") || non_empty_array_member(element, "deny")))
            kept.push_back(std::move(element));
    }
    list = std::move(kept);
}

}  // namespace tarnix::state
