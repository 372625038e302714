#pragma once
// The page policy derived from a state snapshot at every publication.

#include <vector>

#include "address/page_policy.hpp"
#include "state/boost.hpp"
#include "state/settings.hpp"
#include "state/workspace.hpp"

namespace tarnix::app {

// Settings' shield and video parts, one entry per workspace from its
// `siteShields` and `shieldDefaults`, and the enabled boosts in order.
address::PagePolicy build_page_policy(const std::vector<state::Workspace>& workspaces,
                                      const state::Settings& settings, const std::vector<state::Boost>& boosts);

}  // namespace tarnix::app
