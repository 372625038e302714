#include "store/history.hpp"

namespace tarnix::store {

Result<void> replace_visit(Connection& c, std::string_view workspace_id, std::string_view url, std::string_view title,
                           std::int64_t visited_at) {
    {
        auto drop = c.prepare("DELETE FROM history WHERE profile_id = ? AND url = ?");
        if (!drop) return std::unexpected(drop.error());
        if (auto r = drop->bind_all(workspace_id, url); !r) return r;
        if (auto r = drop->run(); !r) return r;
    }
    auto insert = c.prepare("INSERT INTO history (profile_id, url, title, visited_at) VALUES (?, ?, ?, ?)");
    if (!insert) return std::unexpected(insert.error());
    if (auto r = insert->bind_all(workspace_id, url, title, visited_at); !r) return r;
    return insert->run();
}

Result<void> trim_history(Connection& c, std::string_view workspace_id) {
    // Most workspaces hold fewer visits than are kept: an index walk tells, without the delete's scan.
    {
        auto over = c.prepare(
            "SELECT 1 FROM history WHERE profile_id = ?1 ORDER BY visited_at DESC, id DESC LIMIT 1 OFFSET ?2");
        if (!over) return std::unexpected(over.error());
        if (auto r = over->bind_all(workspace_id, history_kept_per_workspace); !r) return r;
        auto row = over->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
    auto trim = c.prepare(
        "DELETE FROM history WHERE profile_id = ?1 AND id NOT IN (SELECT id FROM history WHERE profile_id = ?1 "
        "ORDER BY visited_at DESC, id DESC LIMIT ?2)");
    if (!trim) return std::unexpected(trim.error());
    if (auto r = trim->bind_all(workspace_id, history_kept_per_workspace); !r) return r;
    return trim->run();
}

Result<void> record_visit(const Store& store, std::string_view workspace_id, std::string_view url,
                          std::string_view title, std::int64_t visited_at) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    auto tx = Transaction::begin(**c);
    if (!tx) return std::unexpected(tx.error());
    if (auto r = replace_visit(**c, workspace_id, url, title, visited_at); !r) return r;
    if (auto r = trim_history(**c, workspace_id); !r) return r;
    return tx->commit();
}

Result<std::optional<std::int64_t>> retitle_visit(Connection& c, std::string_view workspace_id, std::string_view url,
                                                  std::string_view title) {
    auto s = c.prepare(
        "UPDATE history SET title = ?1 WHERE id = (SELECT MAX(id) FROM history WHERE profile_id = ?2 AND url = ?3) "
        "AND title != ?1 RETURNING id");
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(title, workspace_id, url); !r) return std::unexpected(r.error());
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::int64_t>{};
    auto id = s->integer_at(0);
    if (!id) return std::unexpected(id.error());
    if (auto r = s->run(); !r) return std::unexpected(r.error());
    return std::optional<std::int64_t>(*id);
}

Result<bool> update_visit_title(Connection& c, std::string_view workspace_id, std::string_view url,
                                std::string_view title) {
    auto s = c.prepare(
        "UPDATE history SET title = ?1 WHERE id = (SELECT MAX(id) FROM history WHERE profile_id = ?2 AND url = ?3) "
        "AND title != ?1");
    if (!s) return std::unexpected(s.error());
    if (auto r = s->bind_all(title, workspace_id, url); !r) return std::unexpected(r.error());
    if (auto r = s->run(); !r) return std::unexpected(r.error());
    return c.changes() > 0;
}

Result<bool> update_visit_title(const Store& store, std::string_view workspace_id, std::string_view url,
                                std::string_view title) {
    auto c = store.connection();
    if (!c) return std::unexpected(c.error());
    return update_visit_title(**c, workspace_id, url, title);
}

}  // namespace tarnix::store
