/*
 * Starts the browser step by step, each step using what the earlier ones made: the data directory
 * holds the store and the profiles, and the application is built on the store, the window's
 * tracker and the data protection. Only then are the page's IPC entry, the background tasks and
 * the window's event handler attached, since they all need the finished application. `TRY` and the
 * explicit returns leave at the first error.
 */
#include "app/setup.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "app/commands/bridge_host.hpp"
#include "app/commands/update_commands.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/shell/main_window_events.hpp"
#include "app/shell/shell_setup.hpp"
#include "app/task_end.hpp"
#include "bridge/ipc_command.hpp"
#include "config/app_context.hpp"
#include "config/data_dir.hpp"
#include "desktop/private_folder.hpp"
#include "store/queries.hpp"
#include "ublock/builtin_adblock.hpp"
#include "util/log.hpp"
#include "util/startup_mark.hpp"
#include "util/try.hpp"

namespace tarnix::app {

platform::WindowSpec main_window_spec(const std::filesystem::path& data_dir) {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = std::string(config::product_name);
    spec.page = "index.html";
    spec.inner_size = {1280, 820};
    spec.min_inner_size = {720, 480};
    spec.decorations = false;
    spec.dark_theme = true;
    // The shell page's webview data gets its own folder, apart from the `profiles` folder handed
    // to the application.
    spec.webview_data_folder = data_dir / "shell";
    return spec;
}

Result<RunningApp> setup_app(SetupInputs inputs) {
    auto& platform = *inputs.platform;

    std::filesystem::path data_dir;
    // An override that is set but empty is taken as it is: the store path below then becomes the
    // relative "tarnix.db".
    if (inputs.data_dir_override) {
        data_dir = *inputs.data_dir_override;
    } else {
        data_dir = TRY(config::default_data_dir());
    }
    // An empty path is the working directory: nothing to create.
    if (!data_dir.empty()) {
        if (auto ec = desktop::make_private_folder(data_dir)) return std::unexpected(AppError::io(ec));
        desktop::tighten_private_tree(data_dir);
    }

    auto store = TRY(store::open_store(data_dir / "tarnix.db"));
    startup::mark("store open");

    auto window = TRY(platform.create_window(main_window_spec(data_dir)));
    startup::mark("shell view created");

    // Two layers: the outer one is a failed read, the inner one an empty result when no placement
    // is stored, which leaves the window as its spec made it. Restoring comes before `show`, so
    // the window appears in its saved place at once.
    auto saved = store::load_window_placement(store);
    if (!saved) {
        log::get("tarnix_browser").warn("the window's place could not be read: {}", saved.error().display());
    } else if (*saved) {
        placement::restore_window_placement(**saved, *window);
    }
    TRY(window->show());
    startup::mark("window shown");

    // Once per process; a missing folder leaves the program without ad blocking.
    (void)ublock::builtin_adblock_extension(ublock::program_resource_dir());
    startup::mark("ad blocking ready");

    // Read after the restore and the show, so the first copy reflects the window as it stands. The
    // application and the event handler share this one tracker.
    auto tracker = std::make_shared<placement::MainWindowTracker>();
    tracker->refresh(*window);
    auto protection = inputs.protection ? inputs.protection : desktop::make_platform_protection(data_dir);
    startup::mark("data protection ready");
    auto built = build_browser_app(
        {inputs.platform, tracker, store, protection, data_dir / "profiles", inputs.egress_service}, *inputs.runtime);
    if (!built) return std::unexpected(built.error());
    std::shared_ptr<BrowserApp> app = built->app;
    // Set before the IPC entry and the automatic check, so both find the service in place.
    if (inputs.updater)
        app->set_update_service(make_update_service(inputs.platform, *inputs.updater, inputs.runtime->blocking()));

    bridge::install_ipc(platform, std::make_shared<AppBridgeHost>(app), inputs.runtime->executor());
    spawn_update_auto_check(app, inputs.runtime->executor());
    asio::co_spawn(inputs.runtime->executor(), configure_shell_webview(app->main_window()), asio::detached);
    // Unlike the shell set-up, which logs its own failed result, this task has its exceptions
    // logged by `log_task_end`.
    asio::co_spawn(inputs.runtime->executor(), prepare_restored_tabs(app), log_task_end("preparing the restored tabs"));

    // A strong pointer in the handler would keep the application alive as long as the window holds
    // it; with the weak one, an event after the application's end is dropped.
    std::weak_ptr<BrowserApp> weak = app;
    window->set_event_handler(
        [weak, tracker, runtime = asio::any_io_executor(inputs.runtime->executor())](const platform::WindowEvent& e) {
            if (auto held = weak.lock()) handle_main_window_event(held, *tracker, runtime, e);
        });
    return RunningApp{std::move(data_dir), std::move(app), std::move(tracker)};
}

}  // namespace tarnix::app
