/*
 * Copies settings out of the locked state into the webview manager's preference slots. One hold of
 * the state lock spans all the slots, so they are filled from the same settings. Missing or
 * wrongly typed values get a default or are left out.
 */
#include "app/publication/browser_prefs.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "address/address_input.hpp"

namespace tarnix::app {

namespace {

bool flag_or_true(const state::Settings& settings, const char* key) {
    auto it = settings.find(key);
    // Just an explicit false gives false: a missing key, null or the string "false" gives true.
    // The type is checked first because get<bool>() throws on other types.
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a `to` that contains `from` cannot loop.
    // `from` must not be empty, since it would match at every position.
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
        // An entry without a string path is skipped; the others keep their order.
        if (path == entry.end() || !path->is_string()) continue;
        auto enabled = entry.find("enabled");
        // Disabled folders are passed on too, with the flag false.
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

}  // namespace tarnix::app
