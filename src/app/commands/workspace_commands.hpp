#pragma once
// Creating, changing, switching, muting, clearing and deleting workspaces, with
// their webviews, their rows in the store and their data folders.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "bridge/workspace_commands.hpp"
#include "state/workspace.hpp"
#include "util/runtime.hpp"

namespace tarnix::app {

// Merges `patch` into the workspace: every key but "id", "tabs", "groups",
// "partition", "createdAt" and "activeTabId" replaces the workspace's value. The
// result is tidied (name trimmed and cut to 40 characters, empty timezone, locale
// and manual proxy timezone dropped, a proxy without host removed, an empty proxy
// protocol made "http") and validated. On success it replaces the workspace; on
// failure the workspace is unchanged and the first refusal is returned.
[[nodiscard]] Result<void> apply_workspace_fields(state::Workspace& workspace, const nlohmann::json& patch);

// How a data folder is removed; tests replace the step and shorten the pause.
struct FolderRemoval {
    // One attempt; a folder that does not exist counts as removed.
    std::function<std::error_code(const std::filesystem::path&)> remove;
    std::chrono::milliseconds pause{250};
    std::uint32_t attempts = 40;
};

// Removes the folder with everything in it on the blocking pool, retrying after a
// pause until the attempts run out; the last failure is logged, nothing is returned.
asio::awaitable<void> remove_profile_folder(util::BlockingPool& blocking, std::filesystem::path folder,
                                            FolderRemoval how = {});

class AppWorkspaceCommands final : public bridge::WorkspaceCommands {
public:
    explicit AppWorkspaceCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    asio::awaitable<Result<std::string>> create_workspace(nlohmann::json details) override;
    asio::awaitable<Result<void>> update_workspace(std::string workspace_id, nlohmann::json patch) override;
    asio::awaitable<Result<void>> mute_workspace(std::string workspace_id, bool muted) override;
    asio::awaitable<Result<void>> switch_workspace(std::string workspace_id) override;
    asio::awaitable<Result<void>> delete_workspace(std::string workspace_id) override;
    asio::awaitable<Result<void>> clear_workspace_data(std::string workspace_id) override;
    asio::awaitable<nlohmann::json> check_proxy(state::ProxyConfig proxy) override;

private:
    // Starts the removal of the workspace's data folder without waiting for it.
    asio::awaitable<void> start_folder_removal(const std::string& workspace_id);

    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
