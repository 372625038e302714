// updateSettings and the copy of the settings that the webview side reads.

#include <algorithm>
#include <vector>

#include "address/address_input.hpp"
#include "app/commands/library_commands.hpp"
#include "app/extensions/extension_commands.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/state_publication.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

bool flag_or_true(const state::Settings& settings, const char* key) {
    auto it = settings.find(key);
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<webview_manager::UserExtensionFolder> extension_folders(const state::Settings& settings) {
    std::vector<webview_manager::UserExtensionFolder> out;
    auto it = settings.find("userExtensions");
    if (it == settings.end() || !it->is_array()) return out;
    for (const auto& entry : *it) {
        if (!entry.is_object()) continue;
        auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) continue;
        auto enabled = entry.find("enabled");
        out.push_back({path->get<std::string>(), enabled == entry.end() || !enabled->is_boolean() || enabled->get<bool>()});
    }
    return out;
}

}  // namespace

void refresh_browser_prefs(BrowserApp& app) {
    auto& prefs = app.webviews()->browser_prefs();
    // The state lock before each slot's lock, never the other way round.
    auto s = lock_state(app);
    const state::Settings& settings = s->settings;
    auto folder = settings.find("downloadsPath");
    prefs.downloads_folder.set(folder != settings.end() && folder->is_string() ? folder->get<std::string>()
                                                                                : std::string());
    prefs.search_engine.set({address::search_engine_name(settings),
                             replace_all(address::search_url(settings, "{q}"), "%7Bq%7D", "{q}")});
    prefs.form_flags.set({flag_or_true(settings, "savePasswords"), flag_or_true(settings, "autofillForms")});
    prefs.user_extensions.set(extension_folders(settings));
}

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
