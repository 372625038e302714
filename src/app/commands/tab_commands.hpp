#pragma once
// The tab commands on the application object: the state change under the lock,
// then the publication and the webviews brought in line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "app/browser_app.hpp"
#include "bridge/tab_commands.hpp"

namespace tarnix::app {

// The tab that commands without a tab act on: in the active workspace, the focused
// tab when set, else the active one. None when either is missing.
std::optional<bridge::TabRef> current_tab_ids(BrowserApp& app);

// See `bridge::TabCommands::create_tab`; also for the page events that ask for a tab.
// `exact_address`: the address is taken as given, not read as address-bar input.
// `popup`: the pop-up view the engine holds for the new tab (`page::OpenTab::popup`).
asio::awaitable<Result<std::string>> create_tab(std::shared_ptr<BrowserApp> app,
                                                std::optional<std::string> workspace_id,
                                                std::optional<std::string> url,
                                                std::optional<std::string> insert_after, bool activate,
                                                bool exact_address = false, std::uint64_t popup = 0);

// What a page may open in a new tab: an http(s) address or about:blank, serialized.
std::optional<std::string> page_openable_url(std::string_view url);

// For pages that ask for a tab: `create_tab` on its own task, activating unless in
// the background; a failure reaches the user as a notice. Any address but those of
// `page_openable_url` is refused with a log line; `by_user` (the browser's own menu)
// also admits the source view of a web page. A held pop-up view (`popup`) becomes the
// tab's webview at once, in the background too; refused or failed, the engine lets go of it.
void open_tab_task(std::shared_ptr<BrowserApp> app, const asio::io_context::executor_type& executor,
                   std::string workspace_id, std::string url, bool background, bool by_user = false,
                   std::uint64_t popup = 0);

// Gives every webview of the workspace the muted state of its tab or, when the
// workspace is muted, muted. Failures are logged.
asio::awaitable<void> apply_workspace_mute(std::shared_ptr<BrowserApp> app, std::string workspace_id);

// Ctrl+Tab and its kin pressed in a page: `switch_tab` to the tab `step` places from
// the active workspace's active tab (see `state::stepped_tab`). Failures are logged.
asio::awaitable<void> switch_tab_by_step(std::shared_ptr<BrowserApp> app, int step);

class AppTabCommands final : public bridge::TabCommands {
public:
    explicit AppTabCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    asio::awaitable<Result<std::string>> create_tab(std::optional<std::string> workspace_id,
                                                    std::optional<std::string> url,
                                                    std::optional<std::string> insert_after, bool activate) override;
    asio::awaitable<Result<void>> switch_tab(bridge::TabRef tab) override;
    asio::awaitable<Result<void>> run_tab_action(std::optional<bridge::TabRef> tab,
                                                 platform::TabAction action) override;
    asio::awaitable<Result<void>> nav_go(std::string input) override;
    asio::awaitable<Result<void>> close_tab(bridge::TabRef tab) override;
    asio::awaitable<Result<void>> sleep_tab(bridge::TabRef tab) override;
    asio::awaitable<Result<std::string>> duplicate_tab(bridge::TabRef tab) override;
    asio::awaitable<Result<void>> mute_tab(bridge::TabRef tab, bool muted) override;
    asio::awaitable<Result<void>> pin_tab(bridge::TabRef tab, bool pinned) override;
    asio::awaitable<Result<void>> move_tab(bridge::TabRef tab, nlohmann::json placement) override;
    asio::awaitable<Result<std::optional<std::string>>> reopen_closed_tab(
        std::optional<std::string> workspace_id) override;
    asio::awaitable<Result<std::optional<std::string>>> view_source() override;
    asio::awaitable<Result<void>> restore_archived_tab(std::string workspace_id, std::string archived_id) override;

private:
    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
