#pragma once
// Single-statement reads and writes of history, bookmarks, downloads and the
// window placement, and the mapping of their rows to records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/browsing_records.hpp"
#include "state/window_records.hpp"
#include "state/tab.hpp"
#include "store/store.hpp"

namespace tarnix::store {

// Newest visit first; a negative limit is no limit. No workspace: every workspace.
[[nodiscard]] Result<std::vector<state::HistoryEntry>> query_history(const Store& store, std::optional<std::string_view> workspace_id,
                                                                     std::int64_t limit);
// The same on a connection the caller holds (one inside its transaction sees its own writes).
[[nodiscard]] Result<std::vector<state::HistoryEntry>> query_history(Connection& c, std::optional<std::string_view> workspace_id,
                                                                     std::int64_t limit);
// Inserts, or updates everything but the stored workspace and creation time.
[[nodiscard]] Result<void> upsert_bookmark(const Store& store, const state::Bookmark& bookmark);
// The workspace's bookmarks and those of all workspaces (every one without an id), newest first.
[[nodiscard]] Result<std::vector<state::Bookmark>> query_bookmarks(const Store& store, std::optional<std::string_view> workspace_id);
// The 500 most recently started downloads, newest first.
[[nodiscard]] Result<std::vector<state::DownloadItem>> query_downloads(const Store& store,
                                                                       std::optional<std::string_view> workspace_id);
// Inserts, or updates everything but the stored workspace, address and start time.
[[nodiscard]] Result<void> upsert_download(const Store& store, const state::DownloadItem& download);
[[nodiscard]] Result<void> upsert_download(Connection& c, const state::DownloadItem& download);
// The saved placement; a document that cannot be read gives none, like a missing one.
[[nodiscard]] Result<std::optional<state::Placement>> load_window_placement(const Store& store);

[[nodiscard]] Result<state::HistoryEntry> map_history_row(const Statement& row);
[[nodiscard]] Result<state::Bookmark> map_bookmark_row(const Statement& row);
[[nodiscard]] Result<state::DownloadItem> map_download_row(const Statement& row);
// The row's active mark comes out in `loading`; the tab always comes out asleep.
[[nodiscard]] Result<state::Tab> map_tab_row(const Statement& row);
// The tab columns' positions in a statement, found once: a whole-state load maps
// thousands of rows, and looking each field up by name on every row slows it.
struct TabColumns {
    int id, profile_id, url, title, favicon_url, pinned, muted, group_id, last_active_at, is_active;
};
[[nodiscard]] Result<TabColumns> tab_columns(const Statement& s);
[[nodiscard]] Result<state::Tab> map_tab_row(const Statement& row, const TabColumns& at);

}  // namespace tarnix::store
