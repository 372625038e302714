#pragma once
// The process-wide page policy that shield decisions read: global shield
// defaults from the settings, each workspace's site rules and shield defaults,
// and the video-blocking host list. Replaced whole on each publication.

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/boost.hpp"
#include "state/settings.hpp"

namespace tarnix::address {

// The six switches of one page, in resolution order.
struct ShieldFlags {
    bool block_scripts = false;
    bool https_upgrade = false;
    bool block_third_party_cookies = false;
    bool block_popups = false;
    bool block_autoplay = false;
    bool block_media = false;

    bool operator==(const ShieldFlags&) const = default;
};

struct WorkspaceShields {
    // (site key, rules object) in the order of the workspace's `siteShields`.
    std::vector<std::pair<std::string, nlohmann::json>> site_rules;
    nlohmann::json shield_defaults = nlohmann::json::object();

    bool operator==(const WorkspaceShields&) const = default;
};

struct PagePolicy {
    ShieldFlags defaults;
    bool ad_blocking_default = true;
    std::unordered_map<std::string, WorkspaceShields> workspaces;
    std::vector<std::string> video_hosts;
    bool video_aggressive = true;
    // The enabled boosts in the state's order, for the page scripts.
    std::vector<state::Boost> boosts;

    bool operator==(const PagePolicy&) const = default;
};

// The settings' part of a policy: global defaults, ad blocking, video hosts.
PagePolicy page_policy_from_settings(const state::Settings& settings);

// A workspace's entry from its `siteShields` array and `shieldDefaults` object:
// only array elements that are objects with a text `origin` and an object `rules` count.
WorkspaceShields workspace_shields_from(const nlohmann::json& site_shields, const nlohmann::json& shield_defaults);

// The hosts of one video-site preset ("facebook", "instagram", "tiktok", "youtube", "x").
const std::vector<std::string>* video_preset_hosts(std::string_view preset);

// The policy behind its reader-writer lock.
class PagePolicyLock {
public:
    template <class F>
    auto read(F&& f) const {
        std::shared_lock lock(mutex_);
        return f(policy_);
    }
    // True when the new policy differs from the one it replaces.
    bool replace(PagePolicy policy);

private:
    mutable std::shared_mutex mutex_;
    PagePolicy policy_;
};

}  // namespace tarnix::address
