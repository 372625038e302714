/*
 * Passes the bridge's calls on to the application object and, for the content area, to its webview
 * manager. A state change takes two calls: with_state edits under the lock, and publish_state
 * afterwards makes the edit known, since with_state does not publish by itself.
 */
#include "app/commands/bridge_host.hpp"

#include "app/commands/list_commands.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "platform/ipc.hpp"
#include "util/startup_mark.hpp"

namespace tarnix::app {

void AppBridgeHost::focus_shell() {
    platform::focus_webview(platform::WebviewHandle(app_->main_window(), platform::kShellWebviewLabel));
}

platform::DesktopLauncher& AppBridgeHost::desktop() {
    return app_->platform()->desktop();
}

// The caller gets its own copy, so changing it does not touch the app's state.
state::AppState AppBridgeHost::snapshot_state() {
    return app::snapshot_state(*app_);
}

// The lock is held until `change` returns, so the callback should be short and work through the
// reference it is given.
void AppBridgeHost::with_state(const std::function<void(state::AppState&)>& change) {
    auto guard = lock_state(*app_);
    change(*guard);
}

void AppBridgeHost::publish_state() {
    // The namespace is needed: a plain publish_state would find this member and call itself.
    app::publish_state(*app_);
}

Result<bridge::Json> AppBridgeHost::list_history(const std::optional<std::string>& workspace_id, std::int64_t limit) {
    return app::list_history(*app_, workspace_id, limit);
}

Result<bridge::Json> AppBridgeHost::list_bookmarks(const std::optional<std::string>& workspace_id) {
    return app::list_bookmarks(*app_, workspace_id);
}

Result<bridge::Json> AppBridgeHost::list_downloads(const std::optional<std::string>& workspace_id) {
    return app::list_downloads(*app_, workspace_id);
}

Result<void> AppBridgeHost::set_content_bounds(const state::ContentRect& rect) {
    // A failed post does not count as the first report, so a later successful one still triggers
    // the sync.
    auto posted = app_->webviews()->set_content_bounds(rect);
    // The page's first report of its content area brings the tabs in line once: a
    // restored window whose page asks for nothing else would otherwise never show
    // its active tab.
    if (posted && app_->window_flags().note_content_reported()) {
        startup::mark("content area reported");
        app_->webview_sync_signal().notify();
    }
    return posted;
}

Result<void> AppBridgeHost::set_content_clip(std::vector<state::ContentRect> holes) {
    return app_->webviews()->set_content_clip(std::move(holes));
}

}  // namespace tarnix::app
