#include "store/history.hpp"

#include "util/try.hpp"

namespace tarnix::store {

Result<void> replace_visit(Connection& c, std::string_view workspace_id, std::string_view url, std::string_view title,
                           std::int64_t visited_at) {
    {
        auto drop = TRY(c.prepare("DELETE FROM history WHERE profile_id = ? AND url = ?"));
        TRY(drop.bind_all(workspace_id, url));
        TRY(drop.run());
    }
    auto insert = TRY(c.prepare("INSERT INTO history (profile_id, url, title, visited_at) VALUES (?, ?, ?, ?)"));
    TRY(insert.bind_all(workspace_id, url, title, visited_at));
    return insert.run();
}

Result<void> trim_history(Connection& c, std::string_view workspace_id) {
    // Most workspaces hold fewer visits than are kept: an index walk tells, without the delete's scan.
    {
        auto over = TRY(c.prepare(
            "SELECT 1 FROM history WHERE profile_id = ?1 ORDER BY visited_at DESC, id DESC LIMIT 1 OFFSET ?2"));
        TRY(over.bind_all(workspace_id, history_kept_per_workspace));
        auto row = TRY(over.step());
        if (!row) return {};
    }
    auto trim = TRY(c.prepare(
        "DELETE FROM history WHERE profile_id = ?1 AND id NOT IN (SELECT id FROM history WHERE profile_id = ?1 "
        "ORDER BY visited_at DESC, id DESC LIMIT ?2)"));
    TRY(trim.bind_all(workspace_id, history_kept_per_workspace));
    return trim.run();
}

Result<void> record_visit(const Store& store, std::string_view workspace_id, std::string_view url,
                          std::string_view title, std::int64_t visited_at) {
    auto c = TRY(store.connection());
    auto tx = TRY(Transaction::begin(*c));
    TRY(replace_visit(*c, workspace_id, url, title, visited_at));
    TRY(trim_history(*c, workspace_id));
    return tx.commit();
}

Result<std::optional<std::int64_t>> retitle_visit(Connection& c, std::string_view workspace_id, std::string_view url,
                                                  std::string_view title) {
    auto s = TRY(c.prepare(
        "UPDATE history SET title = ?1 WHERE id = (SELECT MAX(id) FROM history WHERE profile_id = ?2 AND url = ?3) "
        "AND title != ?1 RETURNING id"));
    TRY(s.bind_all(title, workspace_id, url));
    auto row = TRY(s.step());
    if (!row) return std::optional<std::int64_t>{};
    auto id = TRY(s.integer_at(0));
    TRY(s.run());
    return std::optional<std::int64_t>(id);
}

Result<bool> update_visit_title(Connection& c, std::string_view workspace_id, std::string_view url,
                                std::string_view title) {
    auto s = TRY(c.prepare(
        "UPDATE history SET title = ?1 WHERE id = (SELECT MAX(id) FROM history WHERE profile_id = ?2 AND url = ?3) "
        "AND title != ?1"));
    TRY(s.bind_all(title, workspace_id, url));
    TRY(s.run());
    return c.changes() > 0;
}

Result<bool> update_visit_title(const Store& store, std::string_view workspace_id, std::string_view url,
                                std::string_view title) {
    auto c = TRY(store.connection());
    return update_visit_title(*c, workspace_id, url, title);
}

}  // namespace tarnix::store
