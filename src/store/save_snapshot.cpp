/*
 * Turns the in-memory state into database rows and writes them, sealing proxy passwords and the AI
 * key on the way. All rows are built first, so a failed seal returns before a connection is taken
 * or anything is written. The caller's Preserved record supplies stored texts that go back to the
 * database in place of what the state would produce. It is pruned after the write has succeeded,
 * so a failed save leaves it whole for the next attempt.
 */
#include "store/save_snapshot.hpp"

#include "secrets/secrets.hpp"
#include "state/json_writer.hpp"
#include "store/rfc3339.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::store {
namespace {

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

std::string compact(const nlohmann::json& value) {
    std::string out;
    state::write_json_value(out, value);
    return out;
}

}  // namespace

Result<std::string> workspace_extra_text(const state::Workspace& ws) {
    auto value = state::workspace_to_json_value(ws);
    for (auto key : {"tabs", "proxyStatus", "id", "name", "color", "timezone", "locale"}) value.erase(key);
    if (ws.incognito) value.erase("archivedTabs");
    if (auto proxy = value.find("proxy"); proxy != value.end() && proxy->is_object()) proxy->erase("password");
    return compact(value);
}

Result<SnapshotRows> snapshot_rows(state::AppState& snap, desktop::DataProtection& protection,
                                   const Preserved& preserved) {
    SnapshotRows rows;
    rows.profiles.reserve(snap.workspaces.size());
    for (std::size_t i = 0; i < snap.workspaces.size(); ++i) {
        auto& ws = snap.workspaces[i];
        ProfileRow p;
        p.id = ws.id;
        p.name = ws.name;
        p.accent_color = ws.color;
        // The column leaves the tabs out: building their JSON only to drop it
        // would cost more than the rest of the save.
        auto tabs = std::move(ws.tabs);
        ws.tabs.clear();
        auto extra = workspace_extra_text(ws);
        // The tabs go back before the error check, so a failure does not leave the workspace
        // without them.
        ws.tabs = std::move(tabs);
        if (!extra) return std::unexpected(extra.error());
        p.extra = std::move(*extra);
        // The stored text is written back while the workspace still yields the kept `loaded` text.
        // Once a key in it changes, the two differ and the newly built text is saved.
        if (auto kept = preserved.extras.find(ws.id); kept != preserved.extras.end() && kept->second.loaded == p.extra)
            p.extra = kept->second.stored;
        // Without a proxy, or with a blank host, the three proxy columns stay null, and the upsert
        // then clears what the row held.
        if (ws.proxy && !blank(ws.proxy->host)) {
            const auto& proxy = *ws.proxy;
            if (!proxy.password.empty()) {
                auto stored = TRY(secrets::seal_secret(protection, proxy.password, secrets::proxy_password));
                p.proxy_password = std::move(stored);
            } else if (auto kept = preserved.proxy_passwords.find(ws.id); kept != preserved.proxy_passwords.end()) {
                // An empty password with a kept one writes the kept form as it is, without sealing
                // it again; with none kept the column stays null.
                p.proxy_password = kept->second;
            }
            p.proxy_url = proxy.protocol + "://" + proxy.host + ":" + std::to_string(proxy.port);
            if (!proxy.username.empty()) p.proxy_username = proxy.username;
        }
        p.timezone = ws.timezone;
        p.locale = ws.locale;
        // The default is whichever workspace comes first, so reordering the list moves the mark.
        p.is_default = i == 0;
        p.is_active = snap.active_workspace_id == ws.id;
        p.created_at = rfc3339_utc(ws.created_at);
        if (!ws.incognito) {
            p.tabs.reserve(ws.tabs.size());
            for (std::size_t j = 0; j < ws.tabs.size(); ++j) {
                const auto& tab = ws.tabs[j];
                TabRow t;
                t.id = tab.id;
                t.profile_id = ws.id;
                t.title = tab.title;
                t.url = tab.url;
                t.favicon_url = tab.favicon;
                t.is_active = ws.active_tab_id == tab.id;
                t.position = static_cast<std::int64_t>(j);
                t.pinned = tab.pinned;
                t.muted = tab.muted;
                t.asleep = tab.asleep;
                t.group_id = tab.group_id;
                t.last_active_at = tab.last_active_at;
                p.tabs.push_back(std::move(t));
            }
        }
        rows.profiles.push_back(std::move(p));
    }

    // Unchanged settings go back as the kept text itself, not as a new serialization of the loaded
    // value.
    if (preserved.settings_text && snap.settings == preserved.settings_loaded) {
        rows.settings = *preserved.settings_text;
    } else {
        auto it = snap.settings.find("aiApiKey");
        bool key_text = it != snap.settings.end() && it->is_string();
        if (key_text && !it->get_ref<const std::string&>().empty()) {
            auto stored = TRY(secrets::seal_secret(protection, it->get_ref<const std::string&>(), secrets::ai_key));
            // The sealed key goes into a copy: save_snapshot still compares the snapshot's
            // settings with the loaded ones and looks at the plain key after the write.
            auto settings = snap.settings;
            settings["aiApiKey"] = std::move(stored);
            rows.settings = compact(settings);
        } else if (key_text && preserved.ai_api_key) {
            // This needs the key to be present as an empty string; settings where it is missing or
            // not a string are written as they stand.
            auto settings = snap.settings;
            settings["aiApiKey"] = *preserved.ai_api_key;
            rows.settings = compact(settings);
        } else {
            rows.settings = compact(snap.settings);
        }
    }
    if (preserved.boosts_text && snap.boosts.empty()) {
        rows.boosts = *preserved.boosts_text;
    } else {
        state::boosts_to_json_text(snap.boosts, rows.boosts);
    }
    return rows;
}

Result<void> save_snapshot(const Store& store, state::AppState snap, desktop::DataProtection& protection,
                           Preserved& preserved) {
    auto rows = TRY(snapshot_rows(snap, protection, preserved));
    auto c = TRY(store.connection());
    TRY(write_snapshot_rows(*c, rows));
    if (preserved.empty()) return {};
    // Drop what the user has now replaced: the database holds their new value.
    if (preserved.settings_text && snap.settings != preserved.settings_loaded) preserved.settings_text.reset();
    // The kept key lasts only while the setting is an empty string. A new key, a removed one or a
    // value of another type drops it.
    if (auto it = snap.settings.find("aiApiKey");
        preserved.ai_api_key && !(it != snap.settings.end() && it->is_string() && it->get_ref<const std::string&>().empty()))
        preserved.ai_api_key.reset();
    if (preserved.boosts_text && !snap.boosts.empty()) preserved.boosts_text.reset();
    // The written rows show whether a kept text was used: an equal column keeps the entry, a
    // different one drops it. Entries of workspaces that are not in the snapshot are not touched.
    for (const auto& p : rows.profiles) {
        if (auto kept = preserved.extras.find(p.id); kept != preserved.extras.end() && p.extra != kept->second.stored)
            preserved.extras.erase(kept);
        if (auto kept = preserved.proxy_passwords.find(p.id);
            kept != preserved.proxy_passwords.end() && p.proxy_password != kept->second)
            preserved.proxy_passwords.erase(kept);
    }
    return {};
}

}  // namespace tarnix::store
