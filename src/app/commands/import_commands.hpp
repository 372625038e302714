#pragma once
// Import from other browsers and the backup file on the application object.

#include <memory>

#include "app/browser_app.hpp"
#include "bridge/import_commands.hpp"
#include "bridge/workspace_commands.hpp"

namespace tarnix::app {

class AppImportCommands final : public bridge::ImportCommands {
public:
    // `workspaces` makes the new workspace an import asks for; it outlives this object.
    AppImportCommands(std::shared_ptr<BrowserApp> app, bridge::WorkspaceCommands& workspaces)
        : app_(std::move(app)), workspaces_(workspaces) {}

    asio::awaitable<Result<nlohmann::json>> scan_profiles() override;
    asio::awaitable<Result<nlohmann::json>> import_profile(std::string folder, nlohmann::json target,
                                                           nlohmann::json options) override;
    asio::awaitable<Result<nlohmann::json>> export_backup() override;
    asio::awaitable<Result<nlohmann::json>> restore_backup() override;

private:
    std::shared_ptr<BrowserApp> app_;
    bridge::WorkspaceCommands& workspaces_;
};

}  // namespace tarnix::app
