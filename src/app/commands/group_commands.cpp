/*
 * Edits tab groups, the split view and archived tabs in the shared state, and the overlay flag
 * beside it. Methods that edit the state take the lock in an inner block, make the change, let go
 * and then publish. The split and overlay methods go on to await apply_state_change, while the
 * group and archive methods stop at publishing. An error found under the lock is kept in `out` and
 * returned at the end, so publishing happens on that path too.
 */
#include "app/commands/group_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/publication/apply_state_change.hpp"
#include "app/publication/state_publication.hpp"
#include "state/state_ops.hpp"
#include "util/ids.hpp"
#include "util/white_space.hpp"

namespace tarnix::app {

namespace {

// The first group with the id; several with one id can only come from outside data.
state::TabGroup* find_group(state::Workspace& ws, std::string_view group_id) {
    // The result points into ws.groups: use it only under the state lock and before groups are
    // added or removed.
    auto it = std::ranges::find(ws.groups, group_id, &state::TabGroup::id);
    return it == ws.groups.end() ? nullptr : &*it;
}

}  // namespace

asio::awaitable<void> AppGroupCommands::set_split_tab(std::string workspace_id, std::optional<std::string> partner) {
    // The local shared pointer keeps the app alive across the await below, even if this command
    // object goes away meanwhile.
    auto app = app_;
    {
        // The block ends the lock before publishing and before the await. A lock held over a
        // suspension would keep others waiting, and the coroutine might resume on another thread.
        auto state = lock_state(*app);
        state::set_split_tab_in_state(*state, workspace_id, partner);
    }
    publish_state(*app);
    co_await apply_state_change(app, false);
}

// The page sends one of these per mouse move while the divider is dragged.
asio::awaitable<void> AppGroupCommands::set_split_ratio(std::string workspace_id, double ratio) {
    auto app = app_;
    {
        auto state = lock_state(*app);
        state::set_split_ratio_in_state(*state, workspace_id, ratio);
    }
    publish_state(*app);
    co_await apply_state_change(app, false);
}

// One exchange, so two calls racing with the same value bring the webviews in
// line only once.
asio::awaitable<void> AppGroupCommands::set_overlay(bool open) {
    auto app = app_;
    // An unchanged value ends the call here. The flag belongs to the window and not to the state,
    // so there is nothing to publish.
    if (!app->window_flags().set_overlay(open)) co_return;
    co_await apply_state_change(app, false);
}

// Only an unknown workspace is an error. An unknown tab or group leaves everything as it was and
// still returns success.
Result<void> AppGroupCommands::set_tab_group(const std::string& workspace_id, const std::string& tab_id,
                                             const std::optional<std::string>& group_id) {
    Result<void> out;
    {
        auto state = lock_state(*app_);
        if (state::Workspace* ws = state::find_workspace(*state, workspace_id); !ws) {
            out = std::unexpected(AppError::not_found("Workspace"));
        } else {
            // An empty id means the same as none: the tab leaves its group.
            std::optional<std::string> group = group_id && !group_id->empty() ? group_id : std::nullopt;
            state::Tab* tab = state::find_tab(*ws, tab_id);
            // Checking the group first keeps a tab from pointing at a group its workspace does not
            // have. Leaving a group needs no such check.
            if (tab && (!group || state::has_group(*ws, *group))) tab->group_id = std::move(group);
        }
    }
    publish_state(*app_);
    return out;
}

Result<std::string> AppGroupCommands::create_tab_group(const std::string& workspace_id,
                                                       const std::optional<std::string>& name,
                                                       const std::optional<std::string>& color) {
    Result<std::string> out;
    {
        auto state = lock_state(*app_);
        if (state::Workspace* ws = state::find_workspace(*state, workspace_id); !ws) {
            out = std::unexpected(AppError::not_found("Workspace"));
        } else {
            state::TabGroup group;
            group.id = ids::new_id("grp");
            group.workspace_id = workspace_id;
            // The name is kept as typed; only one of blanks alone falls back.
            group.name = name && !trim_white_space(*name).empty() ? *name : kDefaultGroupName;
            // Only an absent or empty colour falls back, whereas for the name blanks are enough: "
            // " gets the default name, but " Work " keeps its spaces.
            group.color = color && !color->empty() ? *color : kDefaultGroupColor;
            // The id is copied before the group is moved into the list; afterwards `group` may no
            // longer hold it.
            out = group.id;
            ws->groups.push_back(std::move(group));
        }
    }
    publish_state(*app_);
    return out;
}

// Applies just the fields that are present with the right type, so {"name": "Work", "collapsed":
// "yes"} renames the group and leaves its collapsed flag alone. Fields that are no object change
// nothing and still succeed.
Result<void> AppGroupCommands::update_tab_group(const std::string& workspace_id, const std::string& group_id,
                                                const bridge::Json& fields) {
    Result<void> out;
    {
        auto state = lock_state(*app_);
        state::Workspace* ws = state::find_workspace(*state, workspace_id);
        state::TabGroup* group = ws ? find_group(*ws, group_id) : nullptr;
        // An unknown workspace is reported as an unknown group.
        if (!group) {
            out = std::unexpected(AppError::not_found("Group"));
        } else if (fields.is_object()) {
            if (auto it = fields.find("name"); it != fields.end() && it->is_string()) group->name = *it;
            if (auto it = fields.find("color"); it != fields.end() && it->is_string()) group->color = *it;
            if (auto it = fields.find("collapsed"); it != fields.end() && it->is_boolean()) group->collapsed = *it;
        }
    }
    publish_state(*app_);
    return out;
}

// The group's removal and the release of its tabs happen under one lock, so no reader sees an open
// tab still naming the deleted group. An unknown group id is not an error.
Result<void> AppGroupCommands::delete_tab_group(const std::string& workspace_id, const std::string& group_id) {
    Result<void> out;
    {
        auto state = lock_state(*app_);
        if (state::Workspace* ws = state::find_workspace(*state, workspace_id); !ws) {
            out = std::unexpected(AppError::not_found("Workspace"));
        } else {
            // Removes every group with the id, where find_group would stop at the first.
            std::erase_if(ws->groups, [&](const state::TabGroup& g) { return g.id == group_id; });
            // Archived tabs keep theirs: restoring one drops a group that is gone.
            for (state::Tab& tab : ws->tabs)
                if (tab.group_id == group_id) tab.group_id.reset();
        }
    }
    publish_state(*app_);
    return out;
}

// Returns a copy that stays valid after the lock is released. An unknown workspace looks the same
// as one with an empty archive.
std::vector<state::ArchivedTab> AppGroupCommands::list_archived_tabs(const std::string& workspace_id) {
    auto state = lock_state(*app_);
    const state::Workspace* ws = state::find_workspace(std::as_const(*state), workspace_id);
    return ws ? ws->archived_tabs : std::vector<state::ArchivedTab>{};
}

// Without an id the workspace's whole archive is emptied, so a caller that means one tab must pass
// its id. An unknown workspace or id removes nothing and is not reported.
void AppGroupCommands::remove_archived_tab(const std::string& workspace_id,
                                           const std::optional<std::string>& archived_id) {
    {
        auto state = lock_state(*app_);
        if (state::Workspace* ws = state::find_workspace(*state, workspace_id)) {
            if (archived_id)
                std::erase_if(ws->archived_tabs, [&](const state::ArchivedTab& a) { return a.id == *archived_id; });
            else
                ws->archived_tabs.clear();
        }
    }
    publish_state(*app_);
}

}  // namespace tarnix::app
