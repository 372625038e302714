/*
 * Reads and writes history, bookmarks, downloads and the window placement, and turns rows into the
 * application's state types. The list queries share one path: bind the optional workspace id, step
 * through the rows and pass each to a map function that reads columns by name. The column
 * profile_id is what the state types call workspace_id. Functions that take a Store borrow a
 * connection for the call, while those that take a Connection run on the caller's. The first
 * failing bind, step or column read ends the call with its error.
 */
#include "store/queries.hpp"

#include "store/kv.hpp"
#include "util/try.hpp"

namespace tarnix::store {
namespace {

// Runs a list query: every row mapped, or the first failure.
template <class T, class Map>
[[nodiscard]] Result<std::vector<T>> collect(Statement& s, Map map) {
    // A failure part-way drops the rows gathered so far, so a caller gets the complete list or an
    // error, and an empty vector when nothing matches.
    std::vector<T> out;
    for (;;) {
        auto row = TRY(s.step());
        if (!row) return out;
        auto item = TRY(map(s));
        out.push_back(std::move(item));
    }
}

// Parameter 1 is the workspace id, with an absent one standing for NULL, which the queries treat
// as "all workspaces". Pass a limit only if the SQL has a parameter 2; otherwise there is nothing
// to bind it to.
template <class T>
[[nodiscard]] Result<std::vector<T>> list_query(Connection& c, std::string_view sql, std::optional<std::string_view> workspace_id,
                                                std::optional<std::int64_t> limit, Result<T> (*map)(const Statement&)) {
    auto s = TRY(c.prepare(sql));
    TRY(s.bind(1, workspace_id));
    if (limit) {
        TRY(s.bind(2, *limit));
    }
    return collect<T>(s, map);
}

template <class T>
[[nodiscard]] Result<std::vector<T>> list_query(const Store& store, std::string_view sql, std::optional<std::string_view> workspace_id,
                                                std::optional<std::int64_t> limit, Result<T> (*map)(const Statement&)) {
    // Held until the rows are all mapped, because the statement runs on this connection.
    auto c = TRY(store.connection());
    return list_query<T>(*c, sql, workspace_id, limit, map);
}

// ?1 appears twice but is bound once. Entries with the same visited_at are ordered by id, newest
// first, so a limited list is cut at a definite place. SQLite takes a negative LIMIT as no limit.
constexpr std::string_view kHistoryQuery =
    "SELECT id, profile_id, url, title, visited_at FROM history WHERE (?1 IS NULL OR profile_id = ?1) "
    "ORDER BY visited_at DESC, id DESC LIMIT ?2";

}  // namespace

Result<state::HistoryEntry> map_history_row(const Statement& row) {
    state::HistoryEntry e;
    std::int64_t id = 0;
    id = TRY(row.integer("id"));
    // The table's key is an integer while the state uses text, so row 42 becomes "hist_42". Code
    // that goes back to the row has to remove the prefix.
    e.id = "hist_" + std::to_string(id);
    e.workspace_id = TRY(row.text("profile_id"));
    e.url = TRY(row.text("url"));
    e.title = TRY(row.text("title"));
    e.visited_at = TRY(row.integer("visited_at"));
    return e;
}

// Columns are found by name, so the SELECT * of query_bookmarks does not depend on their order. A
// NULL profile_id is kept as an empty optional and marks a bookmark that is listed for every
// workspace.
Result<state::Bookmark> map_bookmark_row(const Statement& row) {
    state::Bookmark b;
    b.id = TRY(row.text("id"));
    b.workspace_id = TRY(row.optional_text("profile_id"));
    b.title = TRY(row.text("title"));
    b.url = TRY(row.text("url"));
    b.folder = TRY(row.optional_text("folder"));
    b.show_on_bar = TRY(row.flag("show_on_bar"));
    b.read_later = TRY(row.flag("read_later"));
    b.read_at = TRY(row.optional_integer("read_at"));
    b.created_at = TRY(row.integer("created_at"));
    return b;
}

// Unlike a bookmark, a download must have a workspace: profile_id is read as required text. Only
// ended_at may be NULL.
Result<state::DownloadItem> map_download_row(const Statement& row) {
    state::DownloadItem d;
    d.id = TRY(row.text("id"));
    d.workspace_id = TRY(row.text("profile_id"));
    d.filename = TRY(row.text("filename"));
    d.save_path = TRY(row.text("save_path"));
    d.url = TRY(row.text("url"));
    d.total_bytes = TRY(row.integer("total_bytes"));
    d.received_bytes = TRY(row.integer("received_bytes"));
    d.state = TRY(row.text("state"));
    d.started_at = TRY(row.integer("started_at"));
    d.ended_at = TRY(row.optional_integer("ended_at"));
    return d;
}

// Looks up the column positions once per statement, so that a loop over many tabs need not search
// by name for each row. A missing column is an error here, before any row is mapped.
Result<TabColumns> tab_columns(const Statement& s) {
    TabColumns at{};
    at.id = TRY(s.column_at("id"));
    at.profile_id = TRY(s.column_at("profile_id"));
    at.url = TRY(s.column_at("url"));
    at.title = TRY(s.column_at("title"));
    at.favicon_url = TRY(s.column_at("favicon_url"));
    at.pinned = TRY(s.column_at("pinned"));
    at.muted = TRY(s.column_at("muted"));
    at.group_id = TRY(s.column_at("group_id"));
    at.last_active_at = TRY(s.column_at("last_active_at"));
    at.is_active = TRY(s.column_at("is_active"));
    return at;
}

// The positions in at must come from tab_columns on the same statement, since another SELECT may
// order its columns differently.
Result<state::Tab> map_tab_row(const Statement& row, const TabColumns& at) {
    state::Tab t;
    t.id = TRY(row.text_at(at.id));
    t.workspace_id = TRY(row.text_at(at.profile_id));
    t.url = TRY(row.text_at(at.url));
    t.title = TRY(row.text_at(at.title));
    t.favicon = TRY(row.optional_text_at(at.favicon_url));
    t.pinned = TRY(row.flag_at(at.pinned));
    t.muted = TRY(row.flag_at(at.muted));
    t.group_id = TRY(row.optional_text_at(at.group_id));
    t.last_active_at = TRY(row.integer_at(at.last_active_at));
    // Carries the stored is_active flag, so right after mapping this field tells which tab was
    // active, not whether a page is loading.
    t.loading = TRY(row.flag_at(at.is_active));
    // These three are not read from the row: a tab comes out of the database asleep and with
    // nothing to go back or forward to.
    t.asleep = true;
    t.can_go_back = false;
    t.can_go_forward = false;
    return t;
}

// For a single row; it looks up the columns again on each call, so a loop does better with the
// other overload.
Result<state::Tab> map_tab_row(const Statement& row) {
    auto at = TRY(tab_columns(row));
    return map_tab_row(row, at);
}

Result<std::vector<state::HistoryEntry>> query_history(const Store& store, std::optional<std::string_view> workspace_id,
                                                       std::int64_t limit) {
    return list_query<state::HistoryEntry>(store, kHistoryQuery, workspace_id, limit, &map_history_row);
}

// Runs on the connection the caller already holds, so it sees that connection's uncommitted
// changes and takes no second one from the store.
Result<std::vector<state::HistoryEntry>> query_history(Connection& c, std::optional<std::string_view> workspace_id,
                                                       std::int64_t limit) {
    return list_query<state::HistoryEntry>(c, kHistoryQuery, workspace_id, limit, &map_history_row);
}

// With a workspace id, gives that workspace's bookmarks plus those that belong to none; without
// one, gives all. For "a", rows with "a" or NULL match and rows with "b" do not. Bookmarks with
// equal created_at are ordered by rowid, the higher first.
Result<std::vector<state::Bookmark>> query_bookmarks(const Store& store, std::optional<std::string_view> workspace_id) {
    return list_query<state::Bookmark>(
        store,
        "SELECT * FROM bookmarks WHERE ?1 IS NULL OR profile_id = ?1 OR profile_id IS NULL "
        "ORDER BY created_at DESC, rowid DESC",
        workspace_id, std::nullopt, &map_bookmark_row);
}

// The cap of 500 is written into the SQL, so no limit is passed. It applies after the workspace
// filter: one workspace can fill all 500 places when asked for alone, but shares them when no id
// is given.
Result<std::vector<state::DownloadItem>> query_downloads(const Store& store,
                                                         std::optional<std::string_view> workspace_id) {
    return list_query<state::DownloadItem>(
        store, "SELECT * FROM downloads WHERE ?1 IS NULL OR profile_id = ?1 ORDER BY started_at DESC LIMIT 500",
        workspace_id, std::nullopt, &map_download_row);
}

// Inserts, or updates the row with the same id. An update leaves profile_id and created_at as
// first stored, so saving a bookmark with another workspace_id does not move it.
Result<void> upsert_bookmark(const Store& store, const state::Bookmark& b) {
    auto c = TRY(store.connection());
    auto s = TRY(c->prepare(
        "INSERT INTO bookmarks (id, profile_id, title, url, folder, show_on_bar, read_later, read_at, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET title = excluded.title, url = "
        "excluded.url, folder = excluded.folder, show_on_bar = excluded.show_on_bar, read_later = "
        "excluded.read_later, read_at = excluded.read_at"));
    // The values go in by position and must follow the column list of the INSERT; a new column has
    // to be added in both places, and in the update list if it may change.
    if (auto r = s.bind_all(b.id, b.workspace_id, b.title, b.url, b.folder, b.show_on_bar, b.read_later, b.read_at,
                             b.created_at);
        !r)
        return r;
    return s.run();
}

Result<void> upsert_download(const Store& store, const state::DownloadItem& d) {
    auto c = TRY(store.connection());
    return upsert_download(*c, d);
}

// Can be called again as a download progresses: sizes, state, file name, path and end time are
// overwritten, while profile_id, url and started_at keep the values of the first insert.
Result<void> upsert_download(Connection& c, const state::DownloadItem& d) {
    auto s = TRY(c.prepare(
        "INSERT INTO downloads (id, profile_id, filename, save_path, url, total_bytes, received_bytes, state, "
        "started_at, ended_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET filename = "
        "excluded.filename, save_path = excluded.save_path, total_bytes = excluded.total_bytes, received_bytes = "
        "excluded.received_bytes, state = excluded.state, ended_at = excluded.ended_at"));
    if (auto r = s.bind_all(d.id, d.workspace_id, d.filename, d.save_path, d.url, d.total_bytes, d.received_bytes,
                             d.state, d.started_at, d.ended_at);
        !r)
        return r;
    return s.run();
}

// Gives an empty optional both when nothing is stored under "window" and when the text does not
// parse as a placement, so the caller handles the two alike. Only a failure to read the store is
// an error.
Result<std::optional<state::Placement>> load_window_placement(const Store& store) {
    auto text = TRY(get_kv(store, "window"));
    if (!text) return std::optional<state::Placement>{};
    auto placement = state::placement_from_json_text(*text);
    if (!placement) return std::optional<state::Placement>{};
    return std::optional<state::Placement>(std::move(*placement));
}

}  // namespace tarnix::store
