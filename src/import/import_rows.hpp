#pragma once
// Imported bookmarks and visits written into a workspace, each list in one transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/chromium_bookmarks.hpp"
#include "import/history_copy.hpp"
#include "store/store.hpp"

namespace tarnix::import {

// Adds the bookmarks whose URL the workspace does not show yet (its own and the
// shared ones), after every existing bookmark in newest-first order and in their
// own order. Answers how many were added.
[[nodiscard]] Result<std::uint64_t> insert_imported_bookmarks(const store::Store& store, std::string_view workspace_id,
                                                              const std::vector<ImportedBookmark>& bookmarks, std::int64_t now);

// Adds each visit whose URL is new to the workspace, or replaces the stored row
// when the visit is later; then trims the workspace to its newest visits.
// Answers how many added rows are still there.
[[nodiscard]] Result<std::uint64_t> insert_imported_visits(const store::Store& store, std::string_view workspace_id,
                                                           const std::vector<ImportedVisit>& visits);

// The notice after an import: "Imported 3 bookmarks and 1 page of history into Work."
std::string format_import_summary(std::uint64_t bookmarks, std::uint64_t history, std::string_view workspace_name);

}  // namespace tarnix::import
