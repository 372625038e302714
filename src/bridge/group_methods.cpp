// Tab groups, archived tabs, split view and overlay. Their commands are not in
// this build yet: each method reads its arguments and answers Unsupported.

#include "bridge/methods.hpp"
#include "bridge/tab_commands.hpp"

namespace tarnix::bridge::methods {

Task set_tab_group(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    [[maybe_unused]] auto group_id = arg_opt_text(c.args, 2);  // none ungroups the tab
    co_return not_built(c);
}

Task create_tab_group(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] auto name = arg_opt_text(c.args, 1);
    [[maybe_unused]] auto color = arg_opt_text(c.args, 2);
    co_return not_built(c);
}

Task update_tab_group(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(group_id, arg_text(c.args, 1));
    [[maybe_unused]] Json fields = arg_raw(c.args, 2);
    co_return not_built(c);
}

Task toggle_tab_group(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(group_id, arg_text(c.args, 1));
    // A boolean sets the flag; anything else flips the stored one, which needs
    // the state snapshot and update_tab_group.
    [[maybe_unused]] auto collapsed = arg_opt_bool(c.args, 2);
    co_return not_built(c);
}

Task delete_tab_group(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(group_id, arg_text(c.args, 1));
    co_return not_built(c);
}

Task list_archived_tabs(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task remove_archived_tab(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(archived_id, arg_text(c.args, 1));
    co_return not_built(c);
}

Task clear_archived_tabs(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task restore_archived_tab(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    TARNIX_BRIDGE_READ(archived_id, arg_text(c.args, 1));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->restore_archived_tab(std::move(*workspace_id), std::move(*archived_id));
    auto done = co_await std::move(op);
    if (!done) co_return std::unexpected(done.error());
    co_return Json(nullptr);
}

Task set_split_tab(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] auto partner = arg_opt_text(c.args, 1);
    co_return not_built(c);
}

Task clear_split(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task set_split_ratio(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] double ratio = arg_float(c.args, 1, 0.5);
    co_return not_built(c);
}

Task set_overlay(Call c) {
    [[maybe_unused]] bool open = arg_bool(c.args, 0);
    co_return not_built(c);
}

}  // namespace tarnix::bridge::methods
