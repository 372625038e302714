/*
 * Gives the bridge a single object for reaching the application: state, lists and content geometry
 * through direct calls, and the command groups through pointers. The command objects are members
 * built along with the host from the same BrowserApp. The getters lend their addresses without
 * giving up ownership, so such a pointer must not outlive the host. Only update_commands can
 * return null.
 */
#pragma once
// The application object as the bridge methods reach it.

#include <memory>

#include "app/browser_app.hpp"
#include "app/commands/group_commands.hpp"
#include "app/commands/import_commands.hpp"
#include "app/commands/library_commands.hpp"
#include "app/commands/page_tool_commands.hpp"
#include "app/commands/tab_commands.hpp"
#include "app/commands/update_commands.hpp"
#include "app/commands/workspace_commands.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/extensions/extension_host.hpp"
#include "bridge/host.hpp"

namespace tarnix::app {

class AppBridgeHost final : public bridge::BridgeHost {
public:
    explicit AppBridgeHost(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    void focus_shell() override;
    platform::DesktopLauncher& desktop() override;
    state::AppState snapshot_state() override;
    // `change` runs under the state lock, and its edits are not published until publish_state is
    // called.
    void with_state(const std::function<void(state::AppState&)>& change) override;
    void publish_state() override;
    [[nodiscard]] Result<bridge::Json> list_history(const std::optional<std::string>& workspace_id, std::int64_t limit) override;
    [[nodiscard]] Result<bridge::Json> list_bookmarks(const std::optional<std::string>& workspace_id) override;
    [[nodiscard]] Result<bridge::Json> list_downloads(const std::optional<std::string>& workspace_id) override;
    [[nodiscard]] Result<void> set_content_bounds(const state::ContentRect& rect) override;
    [[nodiscard]] Result<void> set_content_clip(std::vector<state::ContentRect> holes) override;

    bridge::TabCommands* tab_commands() override { return &tabs_; }

    bridge::GroupCommands* group_commands() override { return &group_commands_; }

    bridge::WorkspaceCommands* workspace_commands() override { return &workspace_commands_; }

    bridge::LibraryCommands* library_commands() override { return &library_commands_; }
    crx::ExtensionHost* extensions() override { return &extensions_; }

    bridge::ImportCommands* import_commands() override { return &import_commands_; }
    bridge::ExtensionCommands* extension_commands() override { return &extension_commands_; }

    bridge::PageToolCommands* page_tools() override { return &page_tools_; }

    // The member exists either way; null tells the bridge that there is no update service. The
    // test is made at each call, so the answer follows the app's present state.
    bridge::UpdateCommands* update_commands() override { return app_->update_service() ? &update_commands_ : nullptr; }

    // Refers to the host's own pointer; copy it to keep the app alive beyond the host.
    const std::shared_ptr<BrowserApp>& app() const { return app_; }

private:
    // Must stay the first member: members are initialized in order of declaration, and the command
    // objects below are built from it.
    std::shared_ptr<BrowserApp> app_;

    AppTabCommands tabs_{app_};

    AppGroupCommands group_commands_{app_};

    AppWorkspaceCommands workspace_commands_{app_};

    AppLibraryCommands library_commands_{app_};
    AppExtensionHost extensions_{app_};

    // Built from workspace_commands_ as well, so it has to be declared after it.
    AppImportCommands import_commands_{app_, workspace_commands_};
    AppExtensionCommands extension_commands_{app_};

    AppPageToolCommands page_tools_{app_};

    AppUpdateCommands update_commands_{app_};
};

}  // namespace tarnix::app
