// Process start-up: the logger, the single-instance service, the built-in context,
// the desktop engine with the IPC entry, the setup hook and the loop.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>

#include "app/setup.hpp"
#include "app/shell/second_instance.hpp"
#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "config/data_dir.hpp"
#include "config/embedded_shell_assets.hpp"
#include "desktop/single_instance.hpp"
#include "gtk/gtk_platform.hpp"
#include "platform/ipc.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/startup_mark.hpp"

namespace fs = std::filesystem;
using namespace tarnix;

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
config::AppContext build_context_on_big_stack() {
    struct Job {
        std::optional<config::AppContext> context;
        std::string failure;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    int err = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            pthread_setname_np(pthread_self(), "tarnix-context");
            try {
                j->context = config::build_app_context(config::embedded_shell_assets());
            } catch (const std::exception& e) {
                j->failure = e.what();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
        std::exit(101);
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "the built-in configuration could not be built: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(*job.context);
}

// The start-up failure before the loop runs: the log record, and the same line on
// standard error, where a desktop launcher looks for it.
int could_not_start(const AppError& error) {
    log::get("tarnix_browser").error("Tarnix Browser could not start: {}", error.display());
    std::fprintf(stderr, "Tarnix Browser could not start: %s\n", error.display().c_str());
    return 1;
}

desktop::HandOver this_launch(int argc, char** argv) {
    desktop::HandOver mine;
    for (int i = 0; i < argc; ++i) mine.args.emplace_back(argv[i]);
    std::error_code ec;
    mine.working_dir = fs::current_path(ec).string();
    return mine;
}

// A session that ends asks the window to close the way its close button does, so
// that the state is saved; before the window exists it just ends the loop.
gboolean on_terminate(gpointer data) {
    auto* engine = static_cast<platform::gtk::GtkPlatform*>(data);
    platform::Window* window = engine->window(platform::kShellWebviewLabel);
    if (window == nullptr || !window->request_close()) engine->quit();
    return G_SOURCE_CONTINUE;
}

// The setup hook from the loop's first turn, then the loop until the main window
// has closed. 0, or 101 when the hook failed.
int run_desktop(const std::shared_ptr<platform::gtk::GtkPlatform>& engine,
                const std::optional<fs::path>& data_override, const config::UpdaterSettings& updater) {
    util::Runtime runtime;
    std::optional<app::RunningApp> running;
    std::optional<AppError> failed;
    engine->window_thread().post([&] {
        auto set_up = app::setup_app({engine, &runtime, data_override, nullptr, &updater,
                                      proxy::LookupService{config::build::egress_lookup_host, 80}});
        if (!set_up) {
            failed = set_up.error();
            engine->quit();
            return;
        }
        running = std::move(*set_up);
    });
    guint term = g_unix_signal_add(SIGTERM, on_terminate, engine.get());
    guint interrupt = g_unix_signal_add(SIGINT, on_terminate, engine.get());
    engine->run();
    g_source_remove(term);
    g_source_remove(interrupt);

    // No reply may arrive once the loop and the runtime are gone; the IPC entry
    // holds the application, which holds the engine.
    engine->set_ipc_handler({});
    runtime.shutdown();
    running.reset();
    if (failed) {
        std::fprintf(stderr, "Tarnix Browser failed to set up: %s\n", failed->display().c_str());
        return 101;
    }
    return 0;
}

// Each connection a workspace's local proxy relays holds up to six descriptors (two
// sockets, and two pipes once it carries more than small exchanges), so a desktop's
// usual soft limit of 1024 runs out at a busy page or two and takes the store's files
// down with it. The hard limit is the user's to give.
void raise_open_file_limit() {
    constexpr rlim_t kWanted = 8192;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        log::get("tarnix_browser").warn("could not read the open-file limit: {}", std::strerror(errno));
        return;
    }
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= target) return;
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        log::get("tarnix_browser").warn("could not raise the open-file limit: {}", std::strerror(errno));
    }
}

// The engine as the single-instance service sees it: there from step 5 on.
struct EngineSlot {
    std::mutex mutex;
    std::shared_ptr<platform::Platform> engine;
};

}  // namespace

int main(int argc, char** argv) {
    log::init_from_env();
    startup::mark("process started");
    raise_open_file_limit();

    std::optional<fs::path> data_override;
    if (const char* dir = std::getenv("TARNIX_DATA_DIR")) data_override = fs::path(dir);

    // Only a launch without the override joins the one running browser.
    auto slot = std::make_shared<EngineSlot>();
    std::unique_ptr<desktop::SingleInstance> instance;
    if (!data_override) {
        auto dir = config::default_data_dir();
        if (!dir) return could_not_start(dir.error());
        auto role = desktop::start_single_instance(*dir, this_launch(argc, argv), [slot](desktop::HandOver h) {
            std::lock_guard lock(slot->mutex);
            if (slot->engine) app::on_second_instance(slot->engine, h);
        });
        if (!role) return could_not_start(role.error());
        if (std::holds_alternative<desktop::HandedOver>(*role)) return 0;
        instance = std::move(std::get<std::unique_ptr<desktop::SingleInstance>>(*role));
    }

    config::AppContext context = build_context_on_big_stack();
    const config::ShellAssetTable* assets = context.assets;
    std::string csp = context.csp;
    auto engine = platform::gtk::GtkPlatform::create(
        [assets, csp](std::string_view path) { return config::serve_shell_asset(*assets, csp, path); });
    if (!engine) return could_not_start(engine.error());
    startup::mark("toolkit ready");
    {
        std::lock_guard lock(slot->mutex);
        slot->engine = *engine;
    }

    int code = run_desktop(*engine, data_override, context.updater);

    {
        std::lock_guard lock(slot->mutex);
        slot->engine.reset();
    }
    instance.reset();
    return code;
}
