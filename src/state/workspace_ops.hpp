#pragma once
// Making a workspace and keeping its tab references in line with its tab list.
// No lock and no publication here: the caller holds the record.

#include <cstdint>
#include <string_view>

#include "state/workspace.hpp"

namespace tarnix::state {

// A new workspace "ws_…" with a "persist:" partition, both fingerprint
// protections on, no tabs, created now. Name, colour and icon are taken as given.
Workspace new_workspace(std::string_view name, std::string_view color, std::string_view icon);

// Active tab: kept when it names a tab, else the last tab (none without tabs).
// Split partner: kept when it names a tab other than the active one.
// Focused tab: kept only while a split partner is set and it names a tab,
// else the active tab.
void repair_tab_refs(Workspace& workspace);

// Moves the archived tab back to the end of `tabs`, asleep, last active at
// `now`; its group only if that group still exists. False when no archived
// tab has the id (nothing changes then).
bool unarchive_tab(Workspace& workspace, std::string_view archived_id, std::int64_t now);

}  // namespace tarnix::state
