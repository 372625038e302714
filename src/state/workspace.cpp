#include "state/workspace.hpp"

namespace tarnix::state {

nlohmann::json workspace_to_json_value(const Workspace& workspace) { return to_value(workspace); }
void workspace_to_json_text(const Workspace& workspace, std::string& out) { to_text(workspace, out); }
Result<Workspace> workspace_from_json_value(const nlohmann::json& value) { return from_value<Workspace>(value); }
Result<Workspace> workspace_from_json_text(std::string_view text) { return from_text<Workspace>(text); }

std::unordered_map<std::string, WorkspaceShields> collect_workspace_shields(const std::vector<Workspace>& workspaces) {
    std::unordered_map<std::string, WorkspaceShields> table;
    table.reserve(workspaces.size());
    for (const auto& ws : workspaces) {
        WorkspaceShields entry;
        if (auto it = ws.extra.find("shieldDefaults"); it != ws.extra.end() && it->second.is_object())
            entry.shield_defaults = it->second;
        if (auto it = ws.extra.find("siteShields"); it != ws.extra.end() && it->second.is_array()) {
            for (const auto& element : it->second) {
                if (!element.is_object()) continue;
                const auto origin = element.find("origin");
                const auto rules = element.find("rules");
                if (origin == element.end() || !origin->is_string() || rules == element.end() || !rules->is_object())
                    continue;
                entry.site_shields.emplace_back(origin->get<std::string>(), *rules);
            }
        }
        table.insert_or_assign(ws.id, std::move(entry));
    }
    return table;
}

}  // namespace tarnix::state
