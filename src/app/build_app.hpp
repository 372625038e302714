#pragma once
// Assembling the application object and starting its tasks.

#include <filesystem>
#include <memory>
#include <optional>

#include "app/browser_app.hpp"
#include "proxy/egress.hpp"
#include "util/runtime.hpp"

namespace tarnix::app {

struct BuildInputs {
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<MainWindowPlacement> placement;
    store::Store store;
    std::shared_ptr<desktop::DataProtection> protection;
    std::filesystem::path profiles_root;
    // Where egress look-ups go; none makes no look-ups (and no check succeeds).
    std::optional<proxy::LookupService> egress_service = std::nullopt;
};

struct BuiltApp {
    std::shared_ptr<BrowserApp> app;
};

// Loads the state, makes the page-event channel and the webview manager,
// assembles the application object, installs the first page policy, removes
// stale ad-block data files from the data directory and starts the page-event
// pump, the autosave, webview-sync and idle-tab timer tasks on the runtime, and,
// with a look-up service, the first egress refresh of every workspace.
// Writes nothing and sends nothing to the shell page itself.
[[nodiscard]] Result<BuiltApp> build_browser_app(BuildInputs inputs, util::Runtime& runtime);

}  // namespace tarnix::app
