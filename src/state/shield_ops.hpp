#pragma once
// Shield and permission changes on one workspace of a locked state. A missing
// workspace is the not-found error "Workspace"; the caller publishes afterwards
// on every outcome.

#include <string_view>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// A copy of one extra key's value of the workspace; null when either is missing.
nlohmann::json workspace_extra_value(const AppState& state, std::string_view workspace_id, std::string_view key);

// {defaults, effective, siteOverride}; a missing workspace gives the rules of the settings alone.
nlohmann::json get_shield_rules(const AppState& state, std::string_view workspace_id, std::string_view origin);

[[nodiscard]] Result<void> set_site_shield_rules(AppState& state, std::string_view workspace_id, std::string_view origin,
                                                 const nlohmann::json& patch);
// `list_key` is `siteShields` or `sitePermissions`.
[[nodiscard]] Result<void> remove_site_entry(AppState& state, std::string_view workspace_id, std::string_view list_key,
                                             std::string_view origin);
[[nodiscard]] Result<void> reset_site_shield(AppState& state, std::string_view workspace_id, std::string_view origin);
[[nodiscard]] Result<void> set_shield_defaults(AppState& state, std::string_view workspace_id, const nlohmann::json& patch);
[[nodiscard]] Result<void> set_site_permission(AppState& state, std::string_view workspace_id, std::string_view origin,
                                               std::string_view permission, std::string_view decision);

}  // namespace tarnix::state
