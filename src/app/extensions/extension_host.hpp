#pragma once
// The application as the extension install flows reach it: the extensions folder
// beside "profiles", `userExtensions` in the settings, notices and events to the shell.

#include <memory>

#include "app/browser_app.hpp"
#include "crx/installs.hpp"

namespace tarnix::app {

// The folder "extensions" in the data directory.
std::filesystem::path extensions_dir(const BrowserApp& app);

class AppExtensionHost final : public crx::ExtensionHost {
public:
    explicit AppExtensionHost(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    std::filesystem::path extensions_dir() override { return app::extensions_dir(*app_); }
    crx::InstallRegistry& installs() override { return app_->extension_installs(); }
    nlohmann::json user_extensions() override;
    // The read, the change and the write happen under the state lock, so writers
    // of the list are serialised; the publication follows with the lock released.
    [[nodiscard]] Result<void> change_user_extensions(const std::function<Result<void>(nlohmann::json&)>& change) override;
    void notice(std::string text) override;
    void shell_event(std::string_view name, nlohmann::json payload) override;

private:
    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
