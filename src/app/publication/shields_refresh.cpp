/*
 * Walks the open tabs one at a time, awaiting each tab's ad-block switch before its shields are
 * refreshed.
 */
#include "app/publication/shields_refresh.hpp"

#include "util/log.hpp"

namespace tarnix::app {

// The pointer is taken by value: it lives in the coroutine frame and keeps the application alive
// across each suspension.
asio::awaitable<void> refresh_shields(std::shared_ptr<BrowserApp> app) {
    auto webviews = app->webviews();
    auto tabs = co_await webviews->list_webview_tabs();
    for (auto& [workspace_id, view] : tabs) {
        // The ad-block extension follows the workspace's ad blocking.
        auto adblock = webviews->set_adblock_enabled(workspace_id, view);
        co_await std::move(adblock);
        auto op = webviews->refresh_tab_shields(workspace_id, view);
        auto done = co_await std::move(op);
        if (!done) log::get("tarnix_browser::app").debug("shields refresh: {}", done.error().display());
    }
}

}  // namespace tarnix::app
