#include "app/extensions/extension_host.hpp"

#include "app/extensions/extension_commands.hpp"
#include "app/shell/shell_events.hpp"

namespace tarnix::app {

std::filesystem::path extensions_dir(const BrowserApp& app) { return app.data_dir() / "extensions"; }

nlohmann::json AppExtensionHost::user_extensions() {
    auto s = lock_state(*app_);
    auto it = s->settings.find("userExtensions");
    return it != s->settings.end() && it->is_array() ? *it : nlohmann::json::array();
}

Result<void> AppExtensionHost::change_user_extensions(const std::function<Result<void>(nlohmann::json&)>& change) {
    auto changed = app::change_user_extensions(*app_, change);
    // The install flows run off the runtime: the profiles follow on a task of their own.
    if (changed) app_->extensions_changed();
    return changed;
}

void AppExtensionHost::notice(std::string text) { emit_notice(app_->main_window(), std::move(text)); }

void AppExtensionHost::shell_event(std::string_view name, nlohmann::json payload) {
    emit_shell_event(app_->main_window(), name, std::move(payload));
}

}  // namespace tarnix::app
