#pragma once
// The tab commands as the application carries them out; the bridge methods read
// their arguments and call these.

#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"
#include "platform/platform.hpp"

namespace tarnix::bridge {

// (workspace id, tab id).
using TabRef = std::pair<std::string, std::string>;

class TabCommands {
public:
    virtual ~TabCommands() = default;

    // A new tab in the workspace (the active one when none is given or it is gone)
    // at the address (the home page when none or blank), right after `insert_after`
    // when that tab is in the list, else at the end. Answers its id.
    virtual asio::awaitable<Result<std::string>> create_tab(std::optional<std::string> workspace_id,
                                                            std::optional<std::string> url,
                                                            std::optional<std::string> insert_after,
                                                            bool activate) = 0;
    virtual asio::awaitable<Result<void>> switch_tab(TabRef tab) = 0;
    // On the given tab, or on the current one when none is given.
    virtual asio::awaitable<Result<void>> run_tab_action(std::optional<TabRef> tab, platform::TabAction action) = 0;
    // The address-bar text, on the current tab.
    virtual asio::awaitable<Result<void>> nav_go(std::string input) = 0;
    virtual asio::awaitable<Result<void>> close_tab(TabRef tab) = 0;
    virtual asio::awaitable<Result<void>> sleep_tab(TabRef tab) = 0;
    virtual asio::awaitable<Result<std::string>> duplicate_tab(TabRef tab) = 0;
    virtual asio::awaitable<Result<void>> mute_tab(TabRef tab, bool muted) = 0;
    virtual asio::awaitable<Result<void>> pin_tab(TabRef tab, bool pinned) = 0;
    // `placement`: {beforeTabId | afterTabId | groupId}.
    virtual asio::awaitable<Result<void>> move_tab(TabRef tab, Json placement) = 0;
    // The reopened tab's id; none when nothing was closed.
    virtual asio::awaitable<Result<std::optional<std::string>>> reopen_closed_tab(
        std::optional<std::string> workspace_id) = 0;
    // The source tab's id; none when the current tab shows no web page.
    virtual asio::awaitable<Result<std::optional<std::string>>> view_source() = 0;
    // Puts the archived tab back into the tab list and switches to it.
    virtual asio::awaitable<Result<void>> restore_archived_tab(std::string workspace_id, std::string archived_id) = 0;
};

}  // namespace tarnix::bridge
