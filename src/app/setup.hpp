#pragma once
// The setup hook: turns the bare engine into the browser, in this order: the data
// directory (created), the store, the main window (hidden) at its saved place,
// shown, the application object, the page's IPC entry, the shell view's set-up
// and the main window's event listener.

#include <filesystem>
#include <memory>
#include <optional>

#include "app/build_app.hpp"
#include "config/app_context.hpp"
#include "placement/placement.hpp"
#include "desktop/data_protection.hpp"
#include "platform/platform.hpp"
#include "util/runtime.hpp"

namespace tarnix::app {

struct SetupInputs {
    std::shared_ptr<platform::Platform> platform;
    util::Runtime* runtime = nullptr;
    // TARNIX_DATA_DIR as it was read (set but empty counts); none: the default one.
    std::optional<std::filesystem::path> data_dir_override;
    // None: the platform's own protection in the data directory.
    std::shared_ptr<desktop::DataProtection> protection;
    // The built-in update settings; none: no update service (its methods answer Unsupported).
    const config::UpdaterSettings* updater = nullptr;
    // Where egress look-ups go; none makes none.
    std::optional<proxy::LookupService> egress_service = std::nullopt;
};

struct RunningApp {
    std::filesystem::path data_dir;
    std::shared_ptr<BrowserApp> app;
    std::shared_ptr<placement::MainWindowTracker> placement;
};

// The main window as it is built.
platform::WindowSpec main_window_spec(const std::filesystem::path& data_dir);

// Window thread, once, before any other event. The first failing step's error
// ends start-up; only a saved placement that cannot be read is logged (WARN
// "the window's place could not be read: {}") and passed over. The event
// listener holds the application weakly: the caller keeps `app`.
[[nodiscard]] Result<RunningApp> setup_app(SetupInputs inputs);

}  // namespace tarnix::app
