#include "state/app_state.hpp"

#include "state/json_writer.hpp"

namespace tarnix::state {

using nlohmann::json;

void app_state_to_json_text(const AppState& state, std::string& out) {
    out += R"({"workspaces":[)";
    bool first = true;
    for (const auto& ws : state.workspaces) {
        if (!first) out.push_back(',');
        first = false;
        workspace_to_json_text(ws, out);
    }
    out += R"(],"activeWorkspaceId":)";
    if (state.active_workspace_id)
        write_json_string(out, *state.active_workspace_id);
    else
        out += "null";
    out += R"(,"settings":)";
    write_json_value(out, state.settings);
    out += R"(,"boosts":[)";
    first = true;
    for (const auto& boost : state.boosts) {
        if (!first) out.push_back(',');
        first = false;
        boost_to_json_text(boost, out);
    }
    out += "]}";
}

json app_state_to_json_value(const AppState& state) {
    json workspaces = json::array();
    for (const auto& ws : state.workspaces) workspaces.push_back(workspace_to_json_value(ws));
    json boosts = json::array();
    for (const auto& boost : state.boosts) boosts.push_back(boost_to_json_value(boost));
    json value = json::object();
    value["workspaces"] = std::move(workspaces);
    value["activeWorkspaceId"] = state.active_workspace_id ? json(*state.active_workspace_id) : json(nullptr);
    value["settings"] = state.settings;
    value["boosts"] = std::move(boosts);
    return value;
}

}  // namespace tarnix::state
