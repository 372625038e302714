#pragma once
// What the bridge methods need of the application. `BrowserApp` implements it;
// tests give their own. It grows as the command handlers arrive.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop_launcher.hpp"
#include "state/app_state.hpp"
#include "state/window_records.hpp"

namespace tarnix::crx {
class ExtensionHost;
}

namespace tarnix::bridge {

using Json = nlohmann::json;

class TabCommands;
class GroupCommands;
class WorkspaceCommands;
class ImportCommands;
class LibraryCommands;
class ExtensionCommands;
class PageToolCommands;
class UpdateCommands;

class BridgeHost {
public:
    virtual ~BridgeHost() = default;

    // Asks the shell page's webview ("main") to take the keyboard focus; the
    // outcome is of no interest to the caller.
    virtual void focus_shell() = 0;

    // A copy of the whole state, taken under its lock; the caller must not hold it.
    virtual state::AppState snapshot_state() = 0;
    // Runs `change` on the state under its lock. `change` never waits.
    virtual void with_state(const std::function<void(state::AppState&)>& change) = 0;
    // The publication after a change, called with the lock released: snapshot,
    // page policy, "tb:state", autosave wake-up.
    virtual void publish_state() = 0;

    // The stored lists, as JSON arrays of their records; none for a workspace id
    // means every workspace. History holds at most `limit` entries, brought into 1 … 5000.
    [[nodiscard]] virtual Result<Json> list_history(const std::optional<std::string>& workspace_id, std::int64_t limit) = 0;
    [[nodiscard]] virtual Result<Json> list_bookmarks(const std::optional<std::string>& workspace_id) = 0;
    [[nodiscard]] virtual Result<Json> list_downloads(const std::optional<std::string>& workspace_id) = 0;

    // The shell page's content rectangle and the rectangles of its popups over it,
    // for the content webviews' lay-out, which follows without being awaited. A
    // rectangle that cannot be a content area is refused; unusable holes are dropped.
    [[nodiscard]] virtual Result<void> set_content_bounds(const state::ContentRect& rect) = 0;
    [[nodiscard]] virtual Result<void> set_content_clip(std::vector<state::ContentRect> holes) = 0;

    // The desktop's default programs (links opened outside the browser).
    virtual platform::DesktopLauncher& desktop() = 0;

    // The command groups that change tabs, groups and workspaces together with their
    // webviews. A host without them (no webviews to keep in line) answers their
    // methods with Unsupported.
    virtual TabCommands* tab_commands() { return nullptr; }

    virtual GroupCommands* group_commands() { return nullptr; }

    virtual WorkspaceCommands* workspace_commands() { return nullptr; }

    // History, bookmarks, downloads, settings, boosts and shield counters.
    virtual LibraryCommands* library_commands() { return nullptr; }
    // The store install flows; a host without them answers their methods with Unsupported.
    virtual crx::ExtensionHost* extensions() { return nullptr; }

    virtual ImportCommands* import_commands() { return nullptr; }
    // The extension list, its management, popups and updates; a host without them
    // answers their methods with Unsupported.
    virtual ExtensionCommands* extension_commands() { return nullptr; }

    // Find, zoom, capture and the page actions on a tab's page.
    virtual PageToolCommands* page_tools() { return nullptr; }

    // The update service; a host without one answers the update methods with Unsupported.
    virtual UpdateCommands* update_commands() { return nullptr; }
};

}  // namespace tarnix::bridge
