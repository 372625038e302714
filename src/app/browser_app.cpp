#include "app/background/egress_refresh.hpp"
#include "app/browser_app.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <asio/co_spawn.hpp>
#include <fmt/format.h>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "address/shields.hpp"
#include "app/background/idle_tabs.hpp"
#include "app/commands/library_commands.hpp"
#include "app/extensions/extension_activation.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/page_events/page_events.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/page_policy_build.hpp"
#include "app/publication/shields_refresh.hpp"
#include "app/shell/shell_events.hpp"
#include "app/task_end.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "ublock/builtin_adblock.hpp"
#include "util/log.hpp"
#include "util/startup_mark.hpp"
#include "webview_manager/store_page_script.hpp"

namespace tarnix::app {

std::filesystem::path BrowserApp::data_dir() const {
    auto parent = profiles_root_.parent_path();
    return parent.empty() ? profiles_root_ : parent;
}

StateGuard lock_state(BrowserApp& app) { return StateGuard(app.state_mutex_, app.state_); }

state::AppState snapshot_state(BrowserApp& app) {
    auto guard = lock_state(app);
    return *guard;
}

PublishTargets BrowserApp::publish_targets() {
    return PublishTargets{main_window(), page_policy_, &autosave_, start_shields_refresh_, &changes_};
}

std::optional<state::Placement> capture_window_placement(BrowserApp& app) {
    if (!app.placement_source()) return std::nullopt;
    // A page shown full screen says nothing about where the user wants the window.
    if (app.webviews() && app.webviews()->has_fullscreen_tab()) return std::nullopt;
    return app.placement_source()->capture();
}

Result<void> save_window_placement(BrowserApp& app) {
    auto captured = capture_window_placement(app);
    if (!captured) return {};
    {
        std::lock_guard lock(app.last_written_placement.mutex);
        if (app.last_written_placement.value == captured) return {};
    }
    auto text = state::placement_to_json_text(*captured);
    auto c = app.store().connection();
    if (!c) return std::unexpected(c.error());
    if (auto r = store::put_kv(**c, "window", text); !r) return r;
    std::lock_guard lock(app.last_written_placement.mutex);
    app.last_written_placement.value = *captured;
    return {};
}

void note_save_outcome(BrowserApp& app, const Result<void>& outcome, std::uint64_t covered) {
    if (outcome) {
        app.saved_changes_.store(covered);
        if (app.saving_fails_.exchange(false)) emit_notice(app.main_window(), kSaveRecoveredNotice);
    } else if (!app.saving_fails_.exchange(true)) {
        emit_notice(app.main_window(), fmt::format(fmt::runtime(kSaveFailingNotice), outcome.error().display()));
    }
}

Result<void> save_state(BrowserApp& app) {
    std::lock_guard save(app.save_mutex_);
    // Read before the snapshot: a change racing with it only makes one save more.
    const std::uint64_t covered = app.changes_.load();
    auto snapshot = snapshot_state(app);
    Result<void> outcome = store::save_snapshot(app.store(), std::move(snapshot), app.protection(), app.preserved_);
    if (outcome) outcome = save_window_placement(app);
    note_save_outcome(app, outcome, covered);
    return outcome;
}

Result<void> save_if_unsaved(BrowserApp& app) {
    Result<void> outcome = app.unsaved() || app.saving_fails() ? save_state(app) : save_window_placement(app);
    if (!outcome) tarnix::log::get("tarnix_browser::app").error("saving on exit failed: {}", outcome.error().display());
    return outcome;
}

asio::awaitable<void> run_autosave(std::shared_ptr<BrowserApp> app) {
    using namespace std::chrono_literals;
    auto& log = tarnix::log::get("tarnix_browser::app");
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        co_await app->autosave_signal().wait();
        pause.expires_after(400ms);
        co_await pause.async_wait(asio::use_awaitable);
        // The state stays unsaved until a save succeeds.
        auto retry = std::chrono::milliseconds(1s);
        for (;;) {
            auto r = save_state(*app);
            if (r) break;
            log.error("saving failed: {}", r.error().display());
            pause.expires_after(retry);
            co_await pause.async_wait(asio::use_awaitable);
            retry = std::min<std::chrono::milliseconds>(retry * 2, 60s);
        }
    }
}

namespace {

// Files the ad-block engine leaves behind; they are rebuilt at every start.
void remove_stale_adblock_data(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return;
    for (const auto& entry : it) {
        auto name = entry.path().filename().string();
        std::error_code type_ec;
        if (name.starts_with("adblock-") && name.ends_with(".dat") && entry.is_regular_file(type_ec)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

}  // namespace

Result<BuiltApp> build_browser_app(BuildInputs inputs, util::Runtime& runtime) {
    store::Preserved preserved;
    auto state = store::load_state(inputs.store, *inputs.protection, &preserved);
    if (!state) return std::unexpected(state.error());
    startup::mark("store loaded");
    auto [sender, receiver] = util::make_channel<platform::PageEvent>();
    webview_manager::TabServices services;
    services.proxy_executor = runtime.network_executor();
    services.store_page_script = webview_manager::store_page_script();
    auto webviews = webview_manager::WebviewManager::create(inputs.platform, inputs.profiles_root, std::move(sender),
                                                            runtime.blocking(), std::move(services));
    auto app = std::make_shared<BrowserApp>(
        BrowserAppParts{std::move(inputs.platform), std::move(inputs.placement), std::move(webviews),
                        std::move(inputs.store), std::move(inputs.protection), std::move(inputs.profiles_root)},
        std::move(*state), std::move(preserved));
    app->webviews()->browser_prefs().page_policy.set(app->page_policy());
    {
        auto state = lock_state(*app);
        app->page_policy()->replace(build_page_policy(state->workspaces, state->settings, state->boosts));
    }
    app->set_shields_refresh([weak = std::weak_ptr<BrowserApp>(app), executor = runtime.executor()] {
        if (auto app = weak.lock()) asio::co_spawn(executor, refresh_shields(app), log_task_end("shields refresh"));
    });
    app->egress_service = std::move(inputs.egress_service);
    app->set_extensions_refresh([weak = std::weak_ptr<BrowserApp>(app), executor = runtime.executor()] {
        if (auto app = weak.lock())
            asio::co_spawn(executor, load_extensions_in_open_profiles(app), log_task_end("extensions refresh"));
    });
    app->webviews()->set_builtin_adblock(ublock::builtin_adblock());
    app->webviews()->set_ad_blocking_source([policy = app->page_policy()](const std::string& workspace_id) {
        return address::ad_blocking_enabled(*policy, workspace_id);
    });
    refresh_browser_prefs(*app);
    app->webviews()->set_popup_shield([policy = app->page_policy()](const std::string& ws, std::string_view page_url) {
        return address::effective_shields_locked(*policy, ws, page_url).block_popups;
    });
    app->webviews()->set_extension_popup_check(is_popup_page_url);
    remove_stale_adblock_data(app->data_dir());
    asio::co_spawn(runtime.executor(), run_page_event_pump(app, std::move(receiver), runtime.executor()),
                   asio::detached);
    asio::co_spawn(runtime.executor(), run_autosave(app), asio::detached);
    asio::co_spawn(runtime.executor(), run_webview_sync(app), asio::detached);
    asio::co_spawn(runtime.executor(), run_idle_tab_timer(app), asio::detached);
    start_refresh_egress(app, std::nullopt, runtime.executor());
    asio::co_spawn(runtime.executor(), refresh_store_extensions(app), asio::detached);
    startup::mark("app built");
    return BuiltApp{std::move(app)};
}

}  // namespace tarnix::app
