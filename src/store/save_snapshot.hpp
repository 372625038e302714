#pragma once
// Writes a whole state snapshot in one transaction.

#include <string>

#include "desktop/data_protection.hpp"
#include "state/app_state.hpp"
#include "store/preserved.hpp"
#include "store/snapshot_rows.hpp"
#include "store/store.hpp"

namespace tarnix::store {

// The `extra` column of a workspace: its value form without the keys that have
// columns of their own, `tabs` and `proxyStatus`, without `archivedTabs` when
// incognito, and never the proxy's password.
[[nodiscard]] Result<std::string> workspace_extra_text(const state::Workspace& workspace);

// The rows of a snapshot, passwords and the AI key protected. Texts kept in
// `preserved` stand in for what the state still holds in their place. Each
// workspace's tab list is lent out while its `extra` is built (the column
// leaves the tabs out) and put back before the call returns.
[[nodiscard]] Result<SnapshotRows> snapshot_rows(state::AppState& snapshot, desktop::DataProtection& protection,
                                                 const Preserved& preserved);

// Every workspace row, every tab row of the workspaces that are not incognito,
// the "settings" and "boosts" documents, in one transaction. On success the
// kept texts that the user has replaced are dropped from `preserved`.
[[nodiscard]] Result<void> save_snapshot(const Store& store, state::AppState snapshot, desktop::DataProtection& protection,
                                         Preserved& preserved);

}  // namespace tarnix::store
