#pragma once
// Writes to the visit history. Page loads write through app/page_event_writes,
// with the connection forms below, in the page-event batch's transaction.

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/store.hpp"

namespace tarnix::store {

// Visits kept per workspace; older ones are trimmed when a visit is recorded.
inline constexpr std::int64_t history_kept_per_workspace = 5000;

// Records a visit: drops the workspace's earlier visits of the same address,
// inserts the new one and trims the workspace to its newest visits, all in one
// transaction, so a failure leaves the history as it was. Restoring a backup
// (app/backup_restore) calls it; page loads do not.
[[nodiscard]] Result<void> record_visit(const Store& store, std::string_view workspace_id, std::string_view url,
                                        std::string_view title, std::int64_t visited_at);

// Stores a changed page title on the workspace's latest visit of the address;
// true when a row changed.
[[nodiscard]] Result<bool> update_visit_title(const Store& store, std::string_view workspace_id, std::string_view url,
                                              std::string_view title);

// The same writes on a connection the caller holds, inside a transaction of its
// own: the visit without its trim, the trim, the title.
[[nodiscard]] Result<void> replace_visit(Connection& c, std::string_view workspace_id, std::string_view url, std::string_view title,
                                         std::int64_t visited_at);
[[nodiscard]] Result<void> trim_history(Connection& c, std::string_view workspace_id);
[[nodiscard]] Result<bool> update_visit_title(Connection& c, std::string_view workspace_id, std::string_view url,
                                              std::string_view title);
// The same, answering the number of the row it changed.
[[nodiscard]] Result<std::optional<std::int64_t>> retitle_visit(Connection& c, std::string_view workspace_id, std::string_view url,
                                                                std::string_view title);

}  // namespace tarnix::store
