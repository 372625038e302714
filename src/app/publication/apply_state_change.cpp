#include "app/publication/apply_state_change.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/background/egress_refresh.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/shell_events.hpp"
#include "app/task_end.hpp"
#include "state/internal_pages.hpp"
#include "state/state_ops.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "webview_manager/webview_params.hpp"

namespace tarnix::app {

namespace {

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

const state::Tab* tab_of(const state::Workspace& ws, const std::string& tab_id) {
    auto it = std::ranges::find(ws.tabs, tab_id, &state::Tab::id);
    return it == ws.tabs.end() ? nullptr : &*it;
}

// The active workspace's active tab, when both exist.
std::pair<const state::Workspace*, const state::Tab*> active_tab(const state::AppState& s) {
    if (!s.active_workspace_id) return {nullptr, nullptr};
    const state::Workspace* ws = state::find_workspace(s, *s.active_workspace_id);
    if (!ws || !ws->active_tab_id) return {ws, nullptr};
    return {ws, tab_of(*ws, *ws->active_tab_id)};
}

std::string split_mode(const state::Settings& settings) {
    if (!settings.is_object()) return {};
    auto it = settings.find("splitMode");
    return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

double split_ratio(const state::Workspace& ws) {
    if (!ws.split_ratio || std::isnan(*ws.split_ratio)) return 0.5;
    return std::clamp(*ws.split_ratio, 0.25, 0.75);
}

// The content webviews go once the shell page had time to draw its own page,
// unless the active tab went back to a web page meanwhile. With the overlay open
// they are covered already and go at once.
asio::awaitable<void> hide_behind_internal_page(std::shared_ptr<BrowserApp> app) {
    if (!app->window_flags().overlay()) {
        asio::steady_timer pause(co_await asio::this_coro::executor, kInternalPageHideDelay);
        co_await pause.async_wait(asio::use_awaitable);
        if (!active_tab_is_internal(*app)) co_return;
    }
    auto guard = co_await app->webview_sync_turn();
    if (!active_tab_is_internal(*app)) co_return;
    auto op = app->webviews()->sync_visible_tabs({}, webview_manager::kSinglePane, false, 0);
    auto hidden = co_await std::move(op);
    if (!hidden) app_log().warn("hiding the tabs failed: {}", hidden.error().display());
}

}  // namespace

// The active workspace's proxy is checked before its webviews are made when it has
// never been checked (a new proxy has no status) and no check of it is running:
// the timezone learnt from it is one of the webviews' settings.
asio::awaitable<void> recheck_workspace_proxies(BrowserApp& app) {
    if (!app.egress().service()) co_return;
    std::optional<std::string> due;
    {
        auto state = lock_state(app);
        const state::Workspace* ws =
            state->active_workspace_id ? state::find_workspace(*state, *state->active_workspace_id) : nullptr;
        if (ws && state::has_usable_proxy_host(*ws) && !ws->proxy_status) due = ws->id;
    }
    if (!due) co_return;
    if (app.egress().running(*due)) co_return;
    co_await apply_egress_answer(app, *due);
}

bool shows_no_page(std::string_view address) {
    return address.empty() || address == "about:blank" || address == state::new_tab_page ||
           state::is_internal_url(address);
}

bool active_tab_is_internal(BrowserApp& app) {
    auto state = lock_state(app);
    auto [ws, tab] = active_tab(*state);
    return tab && shows_no_page(tab->url);
}

VisibleTabs visible_tabs_of(const state::AppState& s, bool overlay) {
    VisibleTabs out;
    if (overlay) return out;
    auto [ws, active] = active_tab(s);
    if (!active || shows_no_page(active->url)) return out;
    out.requests.push_back(webview_manager::tab_webview_request(*active, *ws));
    const double ratio = split_ratio(*ws);
    out.split = {2, ratio};
    const std::string mode = split_mode(s.settings);
    if (mode == "single" || !ws->split_tab_id || *ws->split_tab_id == active->id) return out;
    const state::Tab* partner = tab_of(*ws, *ws->split_tab_id);
    if (!partner || shows_no_page(partner->url)) return out;
    out.requests.push_back(webview_manager::tab_webview_request(*partner, *ws));
    out.split = {mode == "vertical" ? 1u : 0u, ratio};
    out.partner_focused = ws->focused_tab_id == partner->id;
    return out;
}

VisibleTabs visible_tab_ids(BrowserApp& app) {
    auto state = lock_state(app);
    return visible_tabs_of(*state, app.window_flags().overlay());
}

asio::awaitable<void> apply_state_change(std::shared_ptr<BrowserApp> app, bool focus) {
    if (active_tab_is_internal(*app)) {
        app->window_flags().drop_pending_focus();
        asio::co_spawn(co_await asio::this_coro::executor, hide_behind_internal_page(app),
                       log_task_end("hiding the tabs"));
        co_return;
    }
    auto guard = co_await app->webview_sync_turn();
    co_await recheck_workspace_proxies(*app);

    VisibleTabs visible = visible_tab_ids(*app);
    // Focus asked for while nothing could be shown waits for the next showing; a
    // caller's own request counts as well.
    bool give_focus = false;
    if (!visible.requests.empty()) {
        give_focus = app->window_flags().take_pending_focus() || focus;
    } else if (focus) {
        app->window_flags().ask_focus_later();
    }
    std::vector<std::pair<std::string, std::string>> shown;  // asked for: (workspace id, tab id)
    for (const auto& r : visible.requests) shown.emplace_back(r.workspace_id, r.tab_id);

    auto op = app->webviews()->sync_visible_tabs(std::move(visible.requests), visible.split, give_focus,
                                                 visible.partner_focused ? 1 : 0);
    auto synced = co_await std::move(op);
    if (!synced) {
        app_log().warn("showing the tab failed: {}", synced.error().display());
        emit_notice(app->main_window(), synced.error().display());
    }

    bool woke = false;
    {
        auto state = lock_state(*app);
        const std::int64_t now = clock::now_ms();
        for (const auto& [workspace_id, tab_id] : shown) {
            // A tab whose showing failed stays as it was.
            if (!app->webviews()->is_tab_visible(tab_id)) continue;
            state::Tab* tab = state::find_tab(*state, workspace_id, tab_id);
            if (!tab) continue;
            tab->last_active_at = now;
            if (tab->asleep) {
                tab->asleep = false;
                woke = true;
            }
        }
    }
    if (woke) publish_state(*app);
}

asio::awaitable<void> prepare_restored_tabs(std::shared_ptr<BrowserApp> app) {
    if (active_tab_is_internal(*app)) co_return;
    auto guard = co_await app->webview_sync_turn();
    if (app->window_flags().content_reported()) co_return;
    co_await recheck_workspace_proxies(*app);
    VisibleTabs visible = visible_tab_ids(*app);
    if (visible.requests.empty()) co_return;
    auto op = app->webviews()->prepare_tab_webviews(std::move(visible.requests));
    auto prepared = co_await std::move(op);
    // The showing builds it again and tells the user if it still fails.
    if (!prepared) app_log().info("the restored tab could not be prepared: {}", prepared.error().display());
}

asio::awaitable<void> run_webview_sync(std::shared_ptr<BrowserApp> app) {
    for (;;) {
        co_await app->webview_sync_signal().wait();
        co_await apply_state_change(app, false);
    }
}

}  // namespace tarnix::app
