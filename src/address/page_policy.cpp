/*
 * Reads loosely typed settings and workspace data into a typed policy, and swaps whole policies
 * under a lock. A missing or wrongly typed setting falls back to a default instead of failing. The
 * settings part leaves `workspaces` and `boosts` empty, so they have to be filled in before the
 * policy goes to `replace`, which keeps nothing of the old one.
 */
#include "address/page_policy.hpp"

#include <string_view>
#include <mutex>

#include "address/shields.hpp"

namespace tarnix::address {
namespace {

bool flag_or(const state::Settings& s, const char* key, bool fallback) {
    if (!s.is_object()) return fallback;
    const auto it = s.find(key);
    return it != s.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

struct Preset {
    std::string_view name;
    std::vector<std::string> hosts;
};

// Each service's own registrable domains: the site, its short or former
// domains and its media-delivery domains. The order is the order of the list.
const std::vector<Preset>& presets() {
    // Built once on first use and never changed, so the pointers that `video_preset_hosts` returns
    // stay valid while the program runs.
    static const std::vector<Preset> table = {
        {"facebook", {"facebook.com", "fb.com", "fbcdn.net", "fb.watch"}},
        {"instagram", {"instagram.com", "cdninstagram.com"}},
        {"tiktok", {"tiktok.com", "tiktokcdn.com", "tiktokcdn-us.com"}},
        {"youtube", {"youtube.com", "youtu.be", "googlevideo.com", "ytimg.com"}},
        {"x", {"twitter.com", "x.com", "twimg.com"}},
    };
    return table;
}

std::vector<std::string> video_hosts_from(const state::Settings& s) {
    std::vector<std::string> hosts;
    if (!s.is_object()) return hosts;
    const auto mode = s.find("videoSiteBlockMode");
    if (mode == s.end() || !mode->is_string()) return hosts;
    const auto& m = mode->get_ref<const std::string&>();
    if (m == "everywhere") {
        // The single entry `*` stands for every host; it is no host name and must not be escaped
        // or matched as one.
        hosts.emplace_back("*");
    } else if (m == "presets") {
        // An object of preset name to flag; a preset counts when its member is true.
        const auto chosen = s.find("videoBlockPresets");
        if (chosen != s.end() && chosen->is_object()) {
            // The walk follows the table, not the stored object: unknown names are ignored, and
            // with both `youtube` and `facebook` set to true the four facebook hosts still come
            // first.
            for (const auto& preset : presets()) {
                const auto on = chosen->find(preset.name);
                if (on != chosen->end() && on->is_boolean() && on->get<bool>())
                    hosts.insert(hosts.end(), preset.hosts.begin(), preset.hosts.end());
            }
        }
    } else if (m == "custom") {
        const auto custom = s.find("videoBlockCustomHosts");
        if (custom != s.end() && custom->is_array()) {
            for (const auto& entry : *custom) {
                if (!entry.is_string()) continue;
                // Entries that yield no site key are dropped; duplicates stay in the list.
                if (auto key = normalize_site_key(entry.get_ref<const std::string&>())) hosts.push_back(std::move(*key));
            }
        }
    }
    return hosts;
}

}  // namespace

const std::vector<std::string>* video_preset_hosts(std::string_view preset) {
    for (const auto& p : presets()) {
        if (p.name == preset) return &p.hosts;
    }
    return nullptr;
}

PagePolicy page_policy_from_settings(const state::Settings& s) {
    PagePolicy p;
    p.defaults.block_scripts = false;
    p.defaults.https_upgrade = flag_or(s, "httpsOnlyMode", false);
    p.defaults.block_third_party_cookies = flag_or(s, "blockThirdPartyCookiesDefault", false);
    p.defaults.block_popups = flag_or(s, "blockPopups", true);
    // Blocking is the fallback: only the exact text `allow` lifts it, so an absent mode or a
    // boolean leaves autoplay blocked.
    bool autoplay_allowed = false;
    if (s.is_object()) {
        const auto it = s.find("videoAutoplayMode");
        autoplay_allowed = it != s.end() && it->is_string() && it->get_ref<const std::string&>() == "allow";
    }
    p.defaults.block_autoplay = !autoplay_allowed;
    p.defaults.block_media = false;
    p.ad_blocking_default = flag_or(s, "adBlockerEnabled", true);
    p.video_hosts = video_hosts_from(s);
    p.video_aggressive = flag_or(s, "videoBlockAggressive", true);
    return p;
}

WorkspaceShields workspace_shields_from(const nlohmann::json& site_shields, const nlohmann::json& shield_defaults) {
    WorkspaceShields w;
    if (site_shields.is_array()) {
        for (const auto& e : site_shields) {
            if (!e.is_object()) continue;
            const auto origin = e.find("origin");
            const auto rules = e.find("rules");
            if (origin == e.end() || !origin->is_string() || rules == e.end() || !rules->is_object()) continue;
            // Order and repeated origins are kept as stored.
            w.site_rules.emplace_back(origin->get<std::string>(), *rules);
        }
    }
    if (shield_defaults.is_object()) w.shield_defaults = shield_defaults;
    return w;
}

bool PagePolicyLock::replace(PagePolicy policy) {
    std::unique_lock lock(mutex_);
    // The comparison has to come before the move, and both under the exclusive lock, so that
    // readers see either the old policy or the new one. Do not call this from inside a `read`
    // callback on the same object: that thread still holds the shared lock.
    const bool changed = !(policy == policy_);
    policy_ = std::move(policy);
    return changed;
}

}  // namespace tarnix::address
