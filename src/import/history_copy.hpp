#pragma once
// Another browser's visit history, read from a private copy of its "History"
// database so that the browser's own file is never opened, locked or changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/app_error.hpp"

namespace tarnix::import {

struct ImportedVisit {
    std::string url;
    std::string title;  // empty when the other browser stores none
    std::int64_t visited_at = 0;  // last visit, ms since the Unix epoch
};

// Visits read from one profile at most.
inline constexpr std::int64_t max_imported_visits = 5000;

std::filesystem::path history_db_path(const std::filesystem::path& folder);

// A new folder "tarnix-import-{uuid}" in the system's temporary folder holding
// copies of "History" and, when present as files, "History-journal" and
// "History-wal". On failure nothing of the folder is left behind.
Result<std::filesystem::path> copy_history_files(const std::filesystem::path& profile_folder);

// The newest web visits (at most `max_imported_visits`) of the database at `db`,
// opened read-only as a foreign file. Db errors carry SQLite's text.
Result<std::vector<ImportedVisit>> read_history_db(const std::filesystem::path& db);

// Copy, read, remove the copy (whatever happened). Failures to copy, open or
// query are the Invalid error that asks the user to close the other browser; a
// row of the wrong shape is a Db error.
Result<std::vector<ImportedVisit>> read_profile_history(const std::filesystem::path& profile_folder);

// Chromium's microseconds since 1601-01-01 as ms since the Unix epoch.
std::int64_t chromium_time_to_unix_ms(std::int64_t micros);

}  // namespace tarnix::import
