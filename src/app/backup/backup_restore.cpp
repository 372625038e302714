/*
 * Checks a parsed backup and merges it into the running browser in two stages. The state comes
 * first: workspaces and settings change under one lock, and a map from the file's workspace ids to
 * the live ones is filled on the way. After a save, bookmarks and history go straight to the
 * store, using that map to find their workspace. Members of the wrong type read as absent, so an
 * odd entry is skipped or given defaults and does not stop the restore.
 */
#include "app/backup/backup_restore.hpp"

#include <optional>
#include <set>

#include "address/url_acceptance.hpp"
#include "app/backup/backup_export.hpp"
#include "app/publication/browser_prefs.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/list_broadcasts.hpp"
#include "state/browsing_records.hpp"
#include "state/internal_pages.hpp"
#include "state/new_tab.hpp"
#include "state/settings.hpp"
#include "state/state_ops.hpp"
#include "state/workspace_ops.hpp"
#include "store/history.hpp"
#include "store/queries.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/safe_path.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

// Gives back a reference into `object`, or to a shared null when the key is absent or `object` is
// no object, so lookups can be chained without checks. The reference lives no longer than the
// document.
const json& member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Anything but an array reads as an empty list, so callers can loop over the result or take its
// size directly.
const json& list_member(const json& object, const char* key) {
    static const json empty = json::array();
    const json& m = member(object, key);
    return m.is_array() ? m : empty;
}

std::string text_or(const json& object, const char* key, std::string fallback) {
    const json& m = member(object, key);
    return m.is_string() ? m.get<std::string>() : fallback;
}

// What a tab may be opened on: a page a tab may show (serialized), or one the shell draws.
std::optional<std::string> tab_address(const std::string& url) {
    // Parsing comes first, so a page address is stored in its serialized form; the shell's own
    // pages are kept as written.
    if (auto parsed = address::parse_allowed_url(url)) return parsed->href();
    if (url == state::new_tab_page || state::is_internal_url(url)) return url;
    return std::nullopt;
}

// Bookmarks and visits keep only web addresses, as the bookmark and page commands do.
std::optional<std::string> web_address(const std::string& url) {
    auto parsed = address::parse_allowed_url(url);
    if (!parsed || !address::is_http_url(parsed->href())) return std::nullopt;
    return parsed->href();
}

// The workspace gets an id of its own and the entry's id is not read here; the caller records
// which id stands for which. Tabs without a usable address are dropped, and `counts.tabs` grows
// only for those kept.
state::Workspace workspace_from_entry(const json& entry, RestoreCounts& counts) {
    state::Workspace ws = state::new_workspace(text_or(entry, "name", "Workspace"), text_or(entry, "color", "#7c5cff"),
                                               text_or(entry, "icon", "briefcase"));
    for (const auto& t : list_member(entry, "tabs")) {
        const json& url = member(t, "url");
        if (!url.is_string()) continue;
        auto address = tab_address(url.get<std::string>());
        if (!address) continue;
        state::Tab tab = state::new_tab(ws.id, *address);
        tab.title = text_or(t, "title", "");
        const json& pinned = member(t, "pinned");
        tab.pinned = pinned.is_boolean() && pinned.get<bool>();
        ws.tabs.push_back(std::move(tab));
        if (counts.tabs != UINT32_MAX) ++counts.tabs;
    }
    // A workspace is never added without a tab. This filler is not counted as a restored one.
    if (ws.tabs.empty()) ws.tabs.push_back(state::new_tab(ws.id, state::new_tab_page));
    state::repair_tab_refs(ws);
    return ws;
}

}  // namespace

bool is_acceptable_backup(const json& document) {
    const json& format = member(document, "format");
    if (!format.is_string() || format.get_ref<const std::string&>() != kBackupFormat) return false;
    const json& workspaces = list_member(document, "workspaces");
    if (workspaces.size() > kBackupMaxWorkspaces) return false;
    std::size_t tabs = 0;
    for (const auto& entry : workspaces) {
        const json& id = member(entry, "id");
        // A missing, empty or non-string id passes, since restoring reads it as empty text; only a
        // non-empty id must be a safe folder name.
        if (id.is_string() && !id.get_ref<const std::string&>().empty() &&
            !util::is_safe_path_component(id.get_ref<const std::string&>()))
            return false;
        const std::size_t here = list_member(entry, "tabs").size();
        if (here > kBackupMaxTabsPerWorkspace) return false;
        // Each list is checked before it is added, and the sum is checked after the loop. Three
        // workspaces of 4000 tabs pass the limit of 5000 each, but their 12000 together exceed
        // 10000 and the file is refused.
        tabs += here;
    }
    if (tabs > kBackupMaxTabs) return false;
    return list_member(document, "bookmarks").size() <= kBackupMaxBookmarks &&
           list_member(document, "history").size() <= kBackupMaxHistory;
}

void restore_backup_in_state(BrowserApp& app, const json& document, std::map<std::string, std::string>& ids,
                             RestoreCounts& counts) {
    {
        auto s = lock_state(app);
        for (const auto& entry : list_member(document, "workspaces")) {
            const std::string id = text_or(entry, "id", "");
            // A workspace the state already has stays as it is and takes no tabs from the file. It
            // is still mapped to itself, so the file's history and bookmarks for it find their
            // place.
            if (state::find_workspace(*s, id)) {
                ids[id] = id;
                continue;
            }
            state::Workspace ws = workspace_from_entry(entry, counts);
            ids[id] = ws.id;
            s->workspaces.push_back(std::move(ws));
            ++counts.workspaces;
        }
        if (const json& settings = member(document, "settings"); settings.is_object()) {
            // A shared file must not choose where downloads land, which folders load
            // as extensions, or where the assistant's key is sent (now or once typed).
            json taken = settings;
            for (const char* key : kKeptOnRestore) taken.erase(key);
            state::merge_settings(s->settings, taken);
        }
    }
    // Runs after the inner block has released the state lock.
    publish_state(app);
}

Result<RestoreCounts> restore_backup_document(BrowserApp& app, const json& document) {
    RestoreCounts counts;
    std::map<std::string, std::string> ids;
    restore_backup_in_state(app, document, ids, counts);
    // Saved before any bookmark or visit is written, so those rows name workspaces already in the
    // database. If the save fails, neither list is touched.
    TRY(save_state(app));

    auto existing = TRY(store::query_bookmarks(app.store(), std::nullopt));
    std::set<std::string> known_urls;
    for (const auto& b : existing) known_urls.insert(b.url);
    for (const auto& element : list_member(document, "bookmarks")) {
        auto bookmark = state::bookmark_from_json_value(element);
        if (!bookmark) continue;
        auto url = web_address(bookmark->url);
        // Compared in serialized form, so another spelling of a stored address counts as known.
        if (!url || known_urls.contains(*url)) continue;
        bookmark->url = std::move(*url);
        if (bookmark->workspace_id) {
            auto mapped = ids.find(*bookmark->workspace_id);
            // A bookmark whose workspace is not in the map is kept without one, while a visit in
            // the same position is skipped below.
            bookmark->workspace_id =
                mapped == ids.end() ? std::nullopt : std::optional<std::string>(mapped->second);
        }
        // A fresh id keeps the upsert from overwriting a stored bookmark that happens to have the
        // file's id.
        bookmark->id = ids::new_id("bm");
        TRY(store::upsert_bookmark(app.store(), *bookmark));
        ++counts.bookmarks;
    }

    for (const auto& element : list_member(document, "history")) {
        const json& url = member(element, "url");
        const json& workspace = member(element, "workspaceId");
        if (!url.is_string() || !workspace.is_string()) continue;
        auto mapped = ids.find(workspace.get<std::string>());
        if (mapped == ids.end()) continue;
        auto address = web_address(url.get<std::string>());
        if (!address) continue;
        std::string title = text_or(element, "title", "");
        if (trim_white_space(title).empty()) title = *address;
        // The visit is recorded under the mapped workspace at the present time; the time in the
        // file is not read.
        TRY(store::record_visit(app.store(), mapped->second, *address, title, clock::now_ms()));
        ++counts.history;
    }

    TRY(emit_bookmarks_list(app));
    refresh_browser_prefs(app);
    return counts;
}

}  // namespace tarnix::app
