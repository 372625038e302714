/*
 * Reads history and bookmarks from the store, turns the rows into JSON arrays and sends them to
 * the shell page. The state lock is held just long enough to read the active workspace's id, never
 * during a store read or a send.
 */
#include "app/shell/list_broadcasts.hpp"

#include "app/shell/shell_events.hpp"
#include "store/queries.hpp"
#include "util/optional_view.hpp"
#include "util/try.hpp"

namespace tarnix::app {

// With no active workspace the optional is empty and equals no id, not even an empty one. The lock
// ends on return, so the answer may be outdated by the time it is used.
bool is_active_workspace(BrowserApp& app, std::string_view workspace_id) {
    auto s = lock_state(app);
    return s->active_workspace_id == workspace_id;
}

void emit_history_rows(BrowserApp& app, const std::vector<state::HistoryEntry>& rows) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows) list.push_back(state::history_entry_to_json_value(row));
    emit_shell_event(app.main_window(), "tb:history", std::move(list));
}

Result<void> emit_history_list(BrowserApp& app, std::string_view workspace_id) {
    if (!is_active_workspace(app, workspace_id)) return {};
    auto rows = TRY(store::query_history(app.store(), workspace_id, kHistoryListed));
    emit_history_rows(app, rows);
    return {};
}

Result<nlohmann::json> list_bookmarks(BrowserApp& app, const std::optional<std::string>& workspace_id) {
    auto rows = TRY(store::query_bookmarks(app.store(), util::view_of(workspace_id)));
    auto out = nlohmann::json::array();
    for (const auto& row : rows) out.push_back(state::bookmark_to_json_value(row));
    return out;
}

Result<void> emit_bookmarks_list(BrowserApp& app) {
    // The lock is a temporary that ends with this statement, hence the copy of the id.
    const std::optional<std::string> active = lock_state(app)->active_workspace_id;
    auto list = TRY(list_bookmarks(app, active));
    emit_shell_event(app.main_window(), "tb:bookmarks", std::move(list));
    return {};
}

}  // namespace tarnix::app
