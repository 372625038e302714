#include "store/queries.hpp"

#include "store/kv.hpp"

namespace tarnix::store {
namespace {

// Runs a list query: every row mapped, or the first failure.
template <class T, class Map>
Result<std::vector<T>> collect(Statement& s, Map map) {
    std::vector<T> out;
    for (;;) {
        auto row = s.step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        auto item = map(s);
        if (!item) return std::unexpected(item.error());
        out.push_back(std::move(*item));
    }
}

template <class T>
Result<std::vector<T>> list_query(Connection& c, std::string_view sql, std::optional<std::string_view> workspace_id,
                                  std::optional<std::int64_t> limit, Result<T> (*map)(const Statement&)) {
    auto s = c.prepare(sql);
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind(1, workspace_id); !r) return std::unexpected(r.error());
    if (limit) {
        if (auto r = s->bind(2, *limit); !r) return std::unexpected(r.error());
    }
    return collect<T>(*s, map);
}

template <class T>
Result<std::vector<T>> list_query(const Store& store, std::string_view sql, std::optional<std::string_view> workspace_id,
                                  std::optional<std::int64_t> limit, Result<T> (*map)(const Statement&)) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    return list_query<T>(**c, sql, workspace_id, limit, map);
}

constexpr std::string_view kHistoryQuery =
    "SELECT id, profile_id, url, title, visited_at FROM history WHERE (?1 IS NULL OR profile_id = ?1) "
    "ORDER BY visited_at DESC, id DESC LIMIT ?2";

#define TRY_FIELD(target, expr)                              \
    do {                                                     \
        auto value_ = (expr);                                \
        if (!value_) return std::unexpected(value_.error()); \
        target = std::move(*value_);                         \
    } while (0)

}  // namespace

Result<state::HistoryEntry> map_history_row(const Statement& row) {
    state::HistoryEntry e;
    std::int64_t id = 0;
    TRY_FIELD(id, row.integer("id"));
    e.id = "hist_" + std::to_string(id);
    TRY_FIELD(e.workspace_id, row.text("profile_id"));
    TRY_FIELD(e.url, row.text("url"));
    TRY_FIELD(e.title, row.text("title"));
    TRY_FIELD(e.visited_at, row.integer("visited_at"));
    return e;
}

Result<state::Bookmark> map_bookmark_row(const Statement& row) {
    state::Bookmark b;
    TRY_FIELD(b.id, row.text("id"));
    TRY_FIELD(b.workspace_id, row.optional_text("profile_id"));
    TRY_FIELD(b.title, row.text("title"));
    TRY_FIELD(b.url, row.text("url"));
    TRY_FIELD(b.folder, row.optional_text("folder"));
    TRY_FIELD(b.show_on_bar, row.flag("show_on_bar"));
    TRY_FIELD(b.read_later, row.flag("read_later"));
    TRY_FIELD(b.read_at, row.optional_integer("read_at"));
    TRY_FIELD(b.created_at, row.integer("created_at"));
    return b;
}

Result<state::DownloadItem> map_download_row(const Statement& row) {
    state::DownloadItem d;
    TRY_FIELD(d.id, row.text("id"));
    TRY_FIELD(d.workspace_id, row.text("profile_id"));
    TRY_FIELD(d.filename, row.text("filename"));
    TRY_FIELD(d.save_path, row.text("save_path"));
    TRY_FIELD(d.url, row.text("url"));
    TRY_FIELD(d.total_bytes, row.integer("total_bytes"));
    TRY_FIELD(d.received_bytes, row.integer("received_bytes"));
    TRY_FIELD(d.state, row.text("state"));
    TRY_FIELD(d.started_at, row.integer("started_at"));
    TRY_FIELD(d.ended_at, row.optional_integer("ended_at"));
    return d;
}

Result<TabColumns> tab_columns(const Statement& s) {
    TabColumns at{};
    TRY_FIELD(at.id, s.column_at("id"));
    TRY_FIELD(at.profile_id, s.column_at("profile_id"));
    TRY_FIELD(at.url, s.column_at("url"));
    TRY_FIELD(at.title, s.column_at("title"));
    TRY_FIELD(at.favicon_url, s.column_at("favicon_url"));
    TRY_FIELD(at.pinned, s.column_at("pinned"));
    TRY_FIELD(at.muted, s.column_at("muted"));
    TRY_FIELD(at.group_id, s.column_at("group_id"));
    TRY_FIELD(at.last_active_at, s.column_at("last_active_at"));
    TRY_FIELD(at.is_active, s.column_at("is_active"));
    return at;
}

Result<state::Tab> map_tab_row(const Statement& row, const TabColumns& at) {
    state::Tab t;
    TRY_FIELD(t.id, row.text_at(at.id));
    TRY_FIELD(t.workspace_id, row.text_at(at.profile_id));
    TRY_FIELD(t.url, row.text_at(at.url));
    TRY_FIELD(t.title, row.text_at(at.title));
    TRY_FIELD(t.favicon, row.optional_text_at(at.favicon_url));
    TRY_FIELD(t.pinned, row.flag_at(at.pinned));
    TRY_FIELD(t.muted, row.flag_at(at.muted));
    TRY_FIELD(t.group_id, row.optional_text_at(at.group_id));
    TRY_FIELD(t.last_active_at, row.integer_at(at.last_active_at));
    TRY_FIELD(t.loading, row.flag_at(at.is_active));
    t.asleep = true;
    t.can_go_back = false;
    t.can_go_forward = false;
    return t;
}

Result<state::Tab> map_tab_row(const Statement& row) {
    auto at = tab_columns(row);
    if (!at) return std::unexpected(at.error());
    return map_tab_row(row, *at);
}

Result<std::vector<state::HistoryEntry>> query_history(const Store& store, std::optional<std::string_view> workspace_id,
                                                       std::int64_t limit) {
    return list_query<state::HistoryEntry>(store, kHistoryQuery, workspace_id, limit, &map_history_row);
}

Result<std::vector<state::HistoryEntry>> query_history(Connection& c, std::optional<std::string_view> workspace_id,
                                                       std::int64_t limit) {
    return list_query<state::HistoryEntry>(c, kHistoryQuery, workspace_id, limit, &map_history_row);
}

Result<std::vector<state::Bookmark>> query_bookmarks(const Store& store, std::optional<std::string_view> workspace_id) {
    return list_query<state::Bookmark>(
        store,
        "SELECT * FROM bookmarks WHERE ?1 IS NULL OR profile_id = ?1 OR profile_id IS NULL "
        "ORDER BY created_at DESC, rowid DESC",
        workspace_id, std::nullopt, &map_bookmark_row);
}

Result<std::vector<state::DownloadItem>> query_downloads(const Store& store,
                                                         std::optional<std::string_view> workspace_id) {
    return list_query<state::DownloadItem>(
        store, "SELECT * FROM downloads WHERE ?1 IS NULL OR profile_id = ?1 ORDER BY started_at DESC LIMIT 500",
        workspace_id, std::nullopt, &map_download_row);
}

Result<void> upsert_bookmark(const Store& store, const state::Bookmark& b) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    auto s = (*c)->prepare(
        "INSERT INTO bookmarks (id, profile_id, title, url, folder, show_on_bar, read_later, read_at, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET title = excluded.title, url = "
        "excluded.url, folder = excluded.folder, show_on_bar = excluded.show_on_bar, read_later = "
        "excluded.read_later, read_at = excluded.read_at");
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(b.id, b.workspace_id, b.title, b.url, b.folder, b.show_on_bar, b.read_later, b.read_at,
                             b.created_at);
        !r)
        return r;
    return s->run();
}

Result<void> upsert_download(const Store& store, const state::DownloadItem& d) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    return upsert_download(**c, d);
}

Result<void> upsert_download(Connection& c, const state::DownloadItem& d) {
    auto s = c.prepare(
        "INSERT INTO downloads (id, profile_id, filename, save_path, url, total_bytes, received_bytes, state, "
        "started_at, ended_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET filename = "
        "excluded.filename, save_path = excluded.save_path, total_bytes = excluded.total_bytes, received_bytes = "
        "excluded.received_bytes, state = excluded.state, ended_at = excluded.ended_at");
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(d.id, d.workspace_id, d.filename, d.save_path, d.url, d.total_bytes, d.received_bytes,
                             d.state, d.started_at, d.ended_at);
        !r)
        return r;
    return s->run();
}

Result<std::optional<state::Placement>> load_window_placement(const Store& store) {
    auto text = get_kv(store, "window");
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<state::Placement>{};
    auto placement = state::placement_from_json_text(**text);
    if (!placement) return std::optional<state::Placement>{};
    return std::optional<state::Placement>(std::move(*placement));
}

}  // namespace tarnix::store
