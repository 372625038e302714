// Tab groups, archived tabs, split view and overlay. A host without group
// commands answers them with Unsupported, after reading the arguments.

#include "bridge/group_commands.hpp"
#include "bridge/methods.hpp"
#include "bridge/tab_commands.hpp"
#include "state/state_ops.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

Task set_tab_group(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    // "" and values that are not text also read as none, so they ungroup the tab too.
    auto group_id = arg_opt_text(c.args, 2);  // none ungroups the tab
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_return answer_of(commands->set_tab_group(ref.first, ref.second, group_id));
}

// Name and color are optional, and "" is passed on as none. On success the page receives the new
// group's id as a JSON string.
Task create_tab_group(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto name = arg_opt_text(c.args, 1);
    auto color = arg_opt_text(c.args, 2);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_return answer_of(commands->create_tab_group(workspace_id, name, color));
}

Task update_tab_group(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto group_id = CO_TRY(arg_text(c.args, 1));
    // Passed on unchecked, null when absent; `update_tab_group` takes the members that have the
    // right kind.
    Json fields = arg_raw(c.args, 2);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_return answer_of(commands->update_tab_group(workspace_id, group_id, fields));
}

Task toggle_tab_group(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto group_id = CO_TRY(arg_text(c.args, 1));
    // A boolean sets the flag; anything else flips the stored one, and an unknown
    // group counts as open (the update then reports it missing).
    auto collapsed = arg_opt_bool(c.args, 2);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    // The state is copied only when the page gave no flag. A stored true becomes false; a missing
    // workspace or group gives none, read as false, so true is sent.
    if (!collapsed) {
        // Must stay a named local: `ws` points into this copy while the group is looked up.
        const state::AppState snapshot = c.host.snapshot_state();
        const state::Workspace* ws = state::find_workspace(snapshot, workspace_id);
        auto stored = group_collapsed(ws ? std::optional(ws->groups) : std::nullopt, group_id);
        collapsed = !stored.value_or(false);
    }
    // The braces build the object {"collapsed": true} or {"collapsed": false}. Name and color are
    // not in it, so the update leaves them as they are.
    co_return answer_of(commands->update_tab_group(workspace_id, group_id, {{"collapsed", *collapsed}}));
}

Task delete_tab_group(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto group_id = CO_TRY(arg_text(c.args, 1));
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_return answer_of(commands->delete_tab_group(workspace_id, group_id));
}

Task list_archived_tabs(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    // Starts as an array so that a workspace with no archived tabs, or an unknown one, answers []
    // and not null.
    Json list = Json::array();
    for (const auto& tab : commands->list_archived_tabs(workspace_id))
        list.push_back(state::archived_tab_to_json_value(tab));
    co_return list;
}

Task remove_archived_tab(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    // Required on purpose: `remove_archived_tab` takes none as "all of them", so an optional read
    // would let a missing id empty the whole archive.
    auto archived_id = CO_TRY(arg_text(c.args, 1));
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    commands->remove_archived_tab(workspace_id, archived_id);
    co_return Json(nullptr);
}

Task clear_archived_tabs(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    // None in place of an id drops all archived tabs of this workspace.
    commands->remove_archived_tab(workspace_id, std::nullopt);
    co_return Json(nullptr);
}

// Restoring goes through the tab commands, not the group commands, so a host that has only the
// latter answers Unsupported.
Task restore_archived_tab(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto archived_id = CO_TRY(arg_text(c.args, 1));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->restore_archived_tab(std::move(workspace_id), std::move(archived_id));
    // An asio awaitable can only be moved, so the named operation is moved into the await.
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task set_split_tab(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    // A missing partner, null or "" reads as none and clears the split, the same call that
    // `clear_split` makes.
    auto partner = arg_opt_text(c.args, 1);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_await commands->set_split_tab(std::move(workspace_id), std::move(partner));
    co_return Json(nullptr);
}

Task clear_split(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_await commands->set_split_tab(std::move(workspace_id), std::nullopt);
    co_return Json(nullptr);
}

Task set_split_ratio(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    // A missing or non-numeric ratio becomes an even split. Range is not checked here: 0.9 is
    // passed on as it is, and `set_split_ratio` keeps the stored value within its limits.
    double ratio = arg_float(c.args, 1, 0.5);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    co_await commands->set_split_ratio(std::move(workspace_id), ratio);
    co_return Json(nullptr);
}

Task set_overlay(Call c) {
    // Only JSON true opens the overlay; a call without an argument closes it.
    bool open = arg_bool(c.args, 0);
    GroupCommands* commands = c.host.group_commands();
    if (!commands) co_return not_built(c);
    // Awaited, so the page's answer comes after the content webviews are in line with the new
    // state.
    co_await commands->set_overlay(open);
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
