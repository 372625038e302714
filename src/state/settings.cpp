/*
 * Builds the starting settings and lays partial changes over them. Both work on untyped JSON, so
 * neither checks a key's name or the type of its value: a patch may add unknown keys or replace a
 * flag with text, and readers have to cope.
 */
#include "state/settings.hpp"

namespace tarnix::state {

using nlohmann::json;

Settings default_settings() {
    // Numbers are unsigned so that they are written without a fraction.
    Settings s = json::object();
    s["theme"] = "dark";
    s["homePage"] = "about:tbrowser";
    s["downloadsPath"] = "";
    s["searchEngine"] = "google";
    s["memorySaverEnabled"] = true;
    s["memorySaverMinutes"] = 30u;
    s["sidebarCollapsed"] = true;
    s["activePanel"] = "tabs";
    s["splitMode"] = "single";
    s["aiProvider"] = "none";
    s["aiEndpoint"] = "";
    s["aiApiKey"] = "";
    s["aiModel"] = "gpt-4o-mini";
    s["layoutMode"] = "sidebar";
    s["showBookmarksBar"] = false;
    s["activityBarHidden"] = false;
    s["firstLaunchSeen"] = false;
    s["restoreSessionOnStartup"] = true;
    s["adBlockerEnabled"] = true;
    s["blockPopups"] = true;
    s["videoAutoplayMode"] = "block";
    s["videoSiteBlockMode"] = "presets";
    // The JSON library reads a braced list as an object when each element is a pair led by a
    // string, so this becomes an object keyed by site. The plain lists use json::array to be
    // arrays without relying on that rule.
    s["videoBlockPresets"] = {
        {"facebook", true}, {"instagram", false}, {"tiktok", false}, {"youtube", false}, {"x", false}};
    s["videoBlockCustomHosts"] = json::array();
    s["videoBlockAggressive"] = true;
    s["showExtendedTabMenu"] = false;
    s["showContextMenuCloseTabs"] = true;
    s["showContextMenuSplitView"] = true;
    s["sponsorBlockEnabled"] = true;
    s["sponsorBlockCategories"] = json::array({"sponsor", "intro", "outro", "interaction", "selfpromo", "music_offtopic"});
    s["archiveEnabled"] = false;
    s["archiveMinutes"] = 60u;
    s["deAmpEnabled"] = false;
    s["httpsOnlyMode"] = false;
    s["blockThirdPartyCookiesDefault"] = false;
    s["updateAutoCheck"] = true;
    s["updateLastCheckedAt"] = 0u;
    s["reader"] = {{"theme", "sepia"}, {"font", "serif"}, {"fontScale", 1u}};
    return s;
}

void merge_settings(Settings& target, const json& patch) {
    if (!patch.is_object()) return;
    if (!target.is_object()) target = json::object();
    // nlohmann::json iterates an object in ascending key order already.
    for (const auto& [key, value] : patch.items()) {
        auto present = target.find(key);
        // With the defaults as target, {"videoBlockPresets": {"tiktok": true}} changes one flag
        // and keeps the other four. A list is replaced whole, as is an object nested inside the
        // merged one.
        if (present != target.end() && present->is_object() && value.is_object()) {
            for (const auto& [inner_key, inner_value] : value.items()) (*present)[inner_key] = inner_value;
        } else {
            target[key] = value;
        }
    }
}

}  // namespace tarnix::state
