/*
 * Connects the update service to the bridge and to the application's start and close. The bridge
 * methods pass calls on to the service held by the application, which `make_update_service` builds
 * from the running version, the endpoints and the public key. The automatic checks and the install
 * on close consult the same setting before they act. Callbacks that may outlive the platform or
 * the application hold weak pointers to them.
 */
#include "app/commands/update_commands.hpp"

#include <cstdlib>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "app/shell/shell_events.hpp"
#include "util/log.hpp"

namespace tarnix::app {

asio::awaitable<Result<bridge::Json>> AppUpdateCommands::check_for_updates() {
    co_return co_await app_->update_service()->check_for_updates(true);
}

asio::awaitable<Result<bridge::Json>> AppUpdateCommands::install_update() {
    std::shared_ptr<BrowserApp> app = app_;
    // The callback owns a share of the application, so it can still save the state however long
    // the service keeps it.
    std::function<Result<void>()> save = [app] { return save_state(*app); };
    // Built outside the co_await expression: g++ 12 destroys its temporaries twice.
    auto op = app->update_service()->install_update(std::move(save));
    co_return co_await std::move(op);
}

bridge::Json AppUpdateCommands::get_update_state() { return app_->update_service()->updates().state(); }

std::shared_ptr<update::UpdateService> make_update_service(const std::shared_ptr<platform::Platform>& platform,
                                                           const config::UpdaterSettings& settings,
                                                           util::BlockingPool& blocking) {
    update::UpdaterConfig config;
    // Evaluated at compile time: dereferencing an empty optional is not a constant expression, so
    // a version text that does not parse stops the build.
    constexpr config::VersionCore core = *config::parse_version_core(config::version_text);
    config.running = SemVer{core.major, core.minor, core.patch, {}, {}};
    config.endpoints = settings.endpoints;
    if (const char* over = std::getenv("TARNIX_UPDATE_URL")) config.endpoint_override = std::string(over);
    config.pubkey = settings.pubkey;
    std::weak_ptr<platform::Platform> weak = platform;
    auto updates = std::make_shared<update::Updates>(
        std::string(config::version_text), [weak](const std::string& event, const nlohmann::json& payload) {
            // Once the platform is gone, an update event is dropped instead of keeping the
            // window's owner alive.
            if (auto p = weak.lock()) emit_shell_event(platform::WindowHandle(p, kShellWindow), event, payload);
        });
    return std::make_shared<update::UpdateService>(std::move(config), std::move(updates), blocking);
}

bool update_auto_check_enabled(const state::AppState& state) {
    auto it = state.settings.find("updateAutoCheck");
    // A missing key, null or the string "false" all leave the checks on.
    return it == state.settings.end() || !(it->is_boolean() && !it->get<bool>());
}

void spawn_update_auto_check(const std::shared_ptr<BrowserApp>& app, asio::any_io_executor runtime) {
    if (!app->update_service()) return;
    std::weak_ptr<BrowserApp> weak = app;
    asio::co_spawn(runtime,
                   update::run_update_auto_check(app->update_service(),
                                                 [weak] {
                                                     // The setting is read from a fresh snapshot on each
                                                     // call, so a change takes effect without a restart.
                                                     // With the application gone the answer is false.
                                                     auto held = weak.lock();
                                                     return held && update_auto_check_enabled(snapshot_state(*held));
                                                 }),
                   asio::detached);
}

void install_pending_on_close(BrowserApp& app) {
    if (!app.update_service() || !update_auto_check_enabled(snapshot_state(app))) return;
    // Taken only after the setting was checked, so with automatic updates off the waiting update
    // stays where it is.
    auto pending = app.update_service()->updates().take_pending();
    if (!pending) return;
    auto& log = log::get("tarnix_browser::updates");
    log.info("installing Tarnix Browser {} on close", pending->release.version_text);
    if (auto done = app.update_service()->install_downloaded_update(pending->release, pending->package); !done)
        log.error("installing the update failed: {}", done.error());
}

}  // namespace tarnix::app
