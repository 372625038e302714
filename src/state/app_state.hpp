#pragma once
// The whole live state: what every "tb:state" snapshot carries.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/boost.hpp"
#include "state/settings.hpp"
#include "state/workspace.hpp"

namespace tarnix::state {

struct AppState {
    std::vector<Workspace> workspaces;
    std::optional<std::string> active_workspace_id;
    Settings settings = nlohmann::json::object();
    std::vector<Boost> boosts;
};

// Appends the compact text form, keys in field order: workspaces,
// activeWorkspaceId, settings, boosts. This is the "tb:state" payload.
void app_state_to_json_text(const AppState& state, std::string& out);

// The value form, every object's keys sorted (the `state` of `getInitial`).
nlohmann::json app_state_to_json_value(const AppState& state);

}  // namespace tarnix::state
