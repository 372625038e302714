#pragma once
// Rebuilds the whole application state from the database at start-up.

#include "desktop/data_protection.hpp"
#include "state/app_state.hpp"
#include "store/preserved.hpp"
#include "store/store.hpp"

namespace tarnix::store {

// Settings over their defaults, boosts, every stored workspace with its tabs
// (at least one workspace, each with at least one tab) and the active workspace.
// Unreadable documents, `extra` columns and secrets are logged and noted in
// `preserved`, which the save uses to keep them. Only database failures are errors.
[[nodiscard]] Result<state::AppState> load_state(const Store& store, desktop::DataProtection& protection,
                                                 Preserved* preserved = nullptr);

}  // namespace tarnix::store
