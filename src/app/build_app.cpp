/*
 * Builds the running BrowserApp from its inputs. The stored state is loaded first, then the
 * webview manager is created around the sending end of a page-event channel, and both move into
 * the app object. Policy, callbacks and the egress service are installed on that object next, and
 * only then are the background tasks spawned, one of them the pump that reads the receiving end.
 * The two refresh callbacks hold the app weakly and the shield callbacks hold just its page
 * policy, while the tasks receive a shared pointer to the app.
 */
#include "app/build_app.hpp"

#include <system_error>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "address/shields.hpp"
#include "app/background/egress_refresh.hpp"
#include "app/background/idle_tabs.hpp"
#include "app/extensions/extension_activation.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/page_events/page_events.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/browser_prefs.hpp"
#include "app/publication/page_policy_build.hpp"
#include "app/publication/shields_refresh.hpp"
#include "app/task_end.hpp"
#include "store/load_state.hpp"
#include "ublock/builtin_adblock.hpp"
#include "util/channel.hpp"
#include "util/startup_mark.hpp"
#include "util/try.hpp"
#include "webview_manager/store_page_script.hpp"

namespace tarnix::app {

namespace {

// Files the ad-block engine leaves behind; they are rebuilt at every start.
void remove_stale_adblock_data(const std::filesystem::path& dir) {
    std::error_code ec;
    // With the error_code overload a missing or unreadable directory ends the clean-up quietly
    // instead of throwing and failing the start.
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return;
    for (const auto& entry : it) {
        auto name = entry.path().filename().string();
        std::error_code type_ec;
        // All three tests must hold: "adblock-1.dat" is removed, while "adblock-1.dat.bak" or a
        // directory with a matching name stays.
        if (name.starts_with("adblock-") && name.ends_with(".dat") && entry.is_regular_file(type_ec)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

}  // namespace

Result<BuiltApp> build_browser_app(BuildInputs inputs, util::Runtime& runtime) {
    store::Preserved preserved;
    // A load failure returns here, before a webview manager or a task exists. The store and the
    // protection are only borrowed, as both move into the app further down.
    auto state = TRY(store::load_state(inputs.store, *inputs.protection, &preserved));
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
        std::move(state), std::move(preserved));
    // The pointer is handed over before the policy has content; the replace below fills the same
    // object, so its holders see the result.
    app->webviews()->browser_prefs().page_policy.set(app->page_policy());
    {
        auto state = lock_state(*app);
        app->page_policy()->replace(build_page_policy(state->workspaces, state->settings, state->boosts));
    }
    // A shared pointer here would make the app own a callback that owns the app, and neither would
    // be freed. Once the app is gone the call does nothing.
    app->set_shields_refresh([weak = std::weak_ptr<BrowserApp>(app), executor = runtime.executor()] {
        if (auto app = weak.lock()) asio::co_spawn(executor, refresh_shields(app), log_task_end("shields refresh"));
    });
    app->egress().set_service(std::move(inputs.egress_service));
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
    // Spawning waits until the callbacks and the first policy are installed, so no task meets a
    // half-configured app.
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
