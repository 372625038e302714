#pragma once
// Bringing the content webviews in line with the state after a change: which tabs
// the content area shows, their webviews, keyboard focus, and waking the tabs shown.

#include <memory>
#include <vector>

#include <asio/awaitable.hpp>

#include "app/browser_app.hpp"
#include "state/app_state.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::app {

// How long the webviews stay up after the active tab went to a page the shell page
// draws itself, so that the page is drawn before they go.
inline constexpr std::chrono::milliseconds kInternalPageHideDelay{400};

// What the content area shows.
struct VisibleTabs {
    // In pane order: the active tab, then its split partner.
    std::vector<webview_manager::TabWebviewRequest> requests;
    // Orientation 1 for "vertical", else 0; 2 with one tab. The ratio within 0.25 … 0.75.
    webview_manager::SplitSettings split = webview_manager::kSinglePane;
    // The partner, not the active tab, has the workspace's focus.
    bool partner_focused = false;
};

// True for an address the shell page draws itself: empty, about:blank,
// about:tbrowser or an internal page.
bool shows_no_page(std::string_view address);

// True when the active workspace's active tab exists and shows no page.
bool active_tab_is_internal(BrowserApp& app);

// The tabs to show for `state`; none while the overlay is open.
VisibleTabs visible_tabs_of(const state::AppState& state, bool overlay);
// The same on the live state, under its lock.
VisibleTabs visible_tab_ids(BrowserApp& app);

// Re-checks, before its webviews are shown, the active workspace's proxy when it
// has never been checked and no check of it is running.
asio::awaitable<void> recheck_workspace_proxies(BrowserApp& app);

// After a change: hides the webviews (after a pause) when the active tab shows no
// page, else shows the visible tabs' webviews, creating them as needed, and wakes
// the tabs shown. `focus` gives them the keyboard, at once or, while no tab can be
// shown, at the next showing. Failures are logged and sent to the shell page as a
// notice, never returned.
asio::awaitable<void> apply_state_change(std::shared_ptr<BrowserApp> app, bool focus);

// At start-up: builds the webviews of the tabs the restored state shows, hidden, so
// that their pages load while the shell page starts. Only the shell page's first
// content report (through `run_webview_sync`) shows them, once it can draw around
// them. Nothing happens once that report has come, or for an internal page.
asio::awaitable<void> prepare_restored_tabs(std::shared_ptr<BrowserApp> app);

// Runs `apply_state_change` after each wake-up of the webview-sync signal; never ends.
asio::awaitable<void> run_webview_sync(std::shared_ptr<BrowserApp> app);

}  // namespace tarnix::app
