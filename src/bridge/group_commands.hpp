#pragma once
// The group commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"
#include "state/tab.hpp"

namespace tarnix::bridge {

// Tab groups, archived tabs, split view and the overlay.
class GroupCommands {
public:
    virtual ~GroupCommands() = default;

    // Split view and overlay change which content webviews are on screen; each
    // ends once they are in line with the state. Showing them never fails the
    // command: its failures reach the page as a notice.

    // Sets the workspace's split partner, or clears it with none. An unknown
    // workspace or tab leaves the state as it was.
    virtual asio::awaitable<void> set_split_tab(std::string workspace_id, std::optional<std::string> partner) = 0;
    // Stores the ratio within 0.25 … 0.75.
    virtual asio::awaitable<void> set_split_ratio(std::string workspace_id, double ratio) = 0;
    // While the overlay is open no content webview is shown, so the page can draw
    // over the content area. Setting the value it has does nothing.
    virtual asio::awaitable<void> set_overlay(bool open) = 0;

    // The group and archive commands publish the state even when they fail or
    // change nothing.

    // Puts the tab into the group (none: out of its group). A group or tab the
    // workspace does not have changes nothing.
    [[nodiscard]] virtual Result<void> set_tab_group(const std::string& workspace_id, const std::string& tab_id,
                                                     const std::optional<std::string>& group_id) = 0;
    // Appends a new group with no tabs; answers its id.
    [[nodiscard]] virtual Result<std::string> create_tab_group(const std::string& workspace_id,
                                                               const std::optional<std::string>& name,
                                                               const std::optional<std::string>& color) = 0;
    // Takes `name`, `color` and `collapsed` from `fields` where they have the right kind.
    [[nodiscard]] virtual Result<void> update_tab_group(const std::string& workspace_id, const std::string& group_id,
                                                        const Json& fields) = 0;
    // Removes the group; its tabs stay, ungrouped.
    [[nodiscard]] virtual Result<void> delete_tab_group(const std::string& workspace_id, const std::string& group_id) = 0;

    // The workspace's archived tabs in stored order; none for an unknown workspace.
    virtual std::vector<state::ArchivedTab> list_archived_tabs(const std::string& workspace_id) = 0;
    // Drops the archived tabs with the id, or all of them with none.
    virtual void remove_archived_tab(const std::string& workspace_id, const std::optional<std::string>& archived_id) = 0;
};

}  // namespace tarnix::bridge
