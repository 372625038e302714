#pragma once
// The update service behind the bridge's update methods, and the application's
// side of updates: building the service, its automatic checks, installing on close.

#include <memory>

#include "app/browser_app.hpp"
#include "bridge/update_commands.hpp"
#include "config/app_context.hpp"
#include "update/update_service.hpp"

namespace tarnix::app {

class AppUpdateCommands final : public bridge::UpdateCommands {
public:
    explicit AppUpdateCommands(const std::shared_ptr<BrowserApp>& app) : app_(app) {}

    asio::awaitable<Result<bridge::Json>> check_for_updates() override;
    asio::awaitable<Result<bridge::Json>> install_update() override;
    bridge::Json get_update_state() override;

private:
    const std::shared_ptr<BrowserApp>& app_;
};

// The service of the built-in settings, TARNIX_UPDATE_URL applied; the update state
// goes to the page as "tb:update-state".
std::shared_ptr<update::UpdateService> make_update_service(const std::shared_ptr<platform::Platform>& platform,
                                                           const config::UpdaterSettings& settings,
                                                           util::BlockingPool& blocking);

// Only the JSON boolean false turns automatic updates off.
bool update_auto_check_enabled(const state::AppState& state);

// Starts the automatic checks as a task of their own; it ends with the process.
void spawn_update_auto_check(const std::shared_ptr<BrowserApp>& app, asio::any_io_executor runtime);

// The close path's last step: unless automatic updates are off, installs the update
// that waits (the process ends there); logs a failed install and returns.
void install_pending_on_close(BrowserApp& app);

}  // namespace tarnix::app
