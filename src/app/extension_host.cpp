#include "app/extension_host.hpp"

#include "app/shell_events.hpp"
#include "app/state_publication.hpp"

namespace tarnix::app {

namespace {

nlohmann::json list_in(const state::AppState& s) {
    auto it = s.settings.find("userExtensions");
    return it != s.settings.end() && it->is_array() ? *it : nlohmann::json::array();
}

}  // namespace

std::filesystem::path extensions_dir(const BrowserApp& app) { return app.data_dir() / "extensions"; }

nlohmann::json AppExtensionHost::user_extensions() {
    auto s = lock_state(*app_);
    return list_in(*s);
}

Result<void> AppExtensionHost::change_user_extensions(const std::function<Result<void>(nlohmann::json&)>& change) {
    {
        auto s = lock_state(*app_);
        nlohmann::json list = list_in(*s);
        if (auto r = change(list); !r) return r;
        s->settings["userExtensions"] = std::move(list);
    }
    publish_state(*app_);
    return {};
}

void AppExtensionHost::notice(std::string text) { emit_notice(app_->main_window(), std::move(text)); }

void AppExtensionHost::shell_event(std::string_view name, nlohmann::json payload) {
    emit_shell_event(app_->main_window(), name, std::move(payload));
}

}  // namespace tarnix::app
