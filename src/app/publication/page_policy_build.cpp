/*
 * Derives the page policy from plain state values. The settings give the base, then each workspace
 * adds its shields under its id and the enabled boosts follow in list order. It works on its
 * arguments alone and takes no lock, so a snapshot is enough.
 */
#include "app/publication/page_policy_build.hpp"

namespace tarnix::app {

namespace {

// The static null outlives the call, so a missing key still yields a valid reference; a found
// value is valid only while `ws` is.
const nlohmann::json& extra_value(const state::Workspace& ws, const char* key) {
    static const nlohmann::json null_value;
    auto it = ws.extra.find(key);
    return it == ws.extra.end() ? null_value : it->second;
}

}  // namespace

address::PagePolicy build_page_policy(const std::vector<state::Workspace>& workspaces,
                                      const state::Settings& settings, const std::vector<state::Boost>& boosts) {
    address::PagePolicy policy = address::page_policy_from_settings(settings);
    for (const auto& ws : workspaces) {
        // The first workspace with an id wins, as every look-up by id does.
        policy.workspaces.try_emplace(ws.id, address::workspace_shields_from(extra_value(ws, "siteShields"),
                                                                              extra_value(ws, "shieldDefaults")));
    }
    for (const auto& boost : boosts) {
        if (boost.enabled) policy.boosts.push_back(boost);
    }
    return policy;
}

}  // namespace tarnix::app
