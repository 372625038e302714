// updateSettings: the settings merged, published and carried to the webviews.

#include "app/commands/library_commands.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/browser_prefs.hpp"
#include "app/publication/state_publication.hpp"

namespace tarnix::app {

using nlohmann::json;

asio::awaitable<void> update_settings(std::shared_ptr<BrowserApp> app, json patch) {
    auto has = [&](const char* key) { return patch.is_object() && patch.contains(key); };
    const bool theme = has("theme");
    const bool split_mode = has("splitMode");
    const bool form_flags = has("savePasswords") || has("autofillForms");
    const bool extensions = has("userExtensions");

    {
        auto s = lock_state(*app);
        state::merge_settings(s->settings, patch);
    }
    publish_state(*app);
    refresh_browser_prefs(*app);

    auto& webviews = *app->webviews();
    if (theme) {
        bool light = false;
        {
            auto s = lock_state(*app);
            auto it = s->settings.find("theme");
            light = it != s->settings.end() && it->is_string() && it->get<std::string>() == "light";
        }
        auto views = co_await webviews.list_webview_tabs();
        for (auto& [workspace_id, view] : views) {
            // A webview closed meanwhile is of no account; the others go on.
            auto op = platform::set_preferred_color_scheme(view, light ? 0 : 1);
            (void)co_await std::move(op);
        }
    }
    if (form_flags) {
        auto flags = webviews.browser_prefs().form_flags.get();
        auto views = co_await webviews.list_webview_tabs();
        for (auto& [workspace_id, view] : views) {
            auto op = webview_manager::apply_autofill_settings(view, flags.save_passwords, flags.autofill_forms);
            (void)co_await std::move(op);
        }
    }
    if (extensions) {
        auto op = load_extensions_in_open_profiles(app);
        co_await std::move(op);
    }
    if (split_mode) {
        auto op = apply_state_change(app, false);
        co_await std::move(op);
    }
}

asio::awaitable<bridge::Answer> AppLibraryCommands::update_settings(json patch) {
    auto op = app::update_settings(app_, std::move(patch));
    co_await std::move(op);
    co_return json(nullptr);
}

}  // namespace tarnix::app
