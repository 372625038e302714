/*
 * Connects the shield rules, which work on bare JSON values, to a workspace in the state. A change
 * first finds the workspace, then takes the slot for its key in extra and lets the matching rules
 * function edit that slot in place. With a missing workspace the change returns before a slot is
 * made, so the state stays as it was. Reads work on copies and add no key.
 */
#include "state/shield_ops.hpp"

#include <string>

#include "state/shield_rules.hpp"
#include "state/state_ops.hpp"
#include "util/try.hpp"

namespace tarnix::state {

using nlohmann::json;

namespace {

// The extra key's slot, added as null when missing: a changing operation
// leaves the key present even when it found nothing to change.
json& extra_slot(Workspace& ws, std::string_view key) { return ws.extra[std::string(key)]; }

[[nodiscard]] Result<Workspace*> workspace_of(AppState& state, std::string_view workspace_id) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return std::unexpected(AppError::not_found("Workspace"));
    return ws;
}

}  // namespace

json workspace_extra_value(const AppState& state, std::string_view workspace_id, std::string_view key) {
    const Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return nullptr;
    auto it = ws->extra.find(std::string(key));
    return it == ws->extra.end() ? json(nullptr) : json(it->second);
}

// Null stands for a missing workspace or key, and shield_rules_for skips it as neither an object
// nor an array.
json get_shield_rules(const AppState& state, std::string_view workspace_id, std::string_view origin) {
    return shield_rules_for(state.settings, workspace_extra_value(state, workspace_id, shield_defaults_key),
                            workspace_extra_value(state, workspace_id, site_shields_key), origin);
}

Result<void> set_site_shield_rules(AppState& state, std::string_view workspace_id, std::string_view origin,
                                   const json& patch) {
    auto ws = TRY(workspace_of(state, workspace_id));
    set_site_shield_rules_in(extra_slot(*ws, site_shields_key), origin, patch);
    return {};
}

// The value under list_key must be a list: one that is not an array, such as the defaults object,
// would be replaced by an empty array.
Result<void> remove_site_entry(AppState& state, std::string_view workspace_id, std::string_view list_key,
                               std::string_view origin) {
    auto ws = TRY(workspace_of(state, workspace_id));
    remove_site_entry_in(extra_slot(*ws, list_key), origin);
    return {};
}

Result<void> reset_site_shield(AppState& state, std::string_view workspace_id, std::string_view origin) {
    return remove_site_entry(state, workspace_id, site_shields_key, origin);
}

Result<void> set_shield_defaults(AppState& state, std::string_view workspace_id, const json& patch) {
    auto ws = TRY(workspace_of(state, workspace_id));
    // Even an empty patch leaves an object here, since the merge turns the null of a new slot into
    // {}.
    set_shield_defaults_in(extra_slot(*ws, shield_defaults_key), patch);
    return {};
}

Result<void> set_site_permission(AppState& state, std::string_view workspace_id, std::string_view origin,
                                 std::string_view permission, std::string_view decision) {
    auto ws = TRY(workspace_of(state, workspace_id));
    set_site_permission_in(extra_slot(*ws, site_permissions_key), origin, permission, decision);
    return {};
}

}  // namespace tarnix::state
