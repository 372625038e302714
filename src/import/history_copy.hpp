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

// Most the copies of one profile's history files may take together.
inline constexpr std::uintmax_t max_history_copy_bytes = 1024u * 1024u * 1024u;

// A new folder "tarnix-import-{uuid}" (0700) in the system's temporary folder
// holding copies of "History" and, when present as files, "History-journal" and
// "History-wal". Files beyond `max_bytes` together fail with "The history is too
// large to import." On failure nothing of the folder is left behind.
[[nodiscard]] Result<std::filesystem::path> copy_history_files(const std::filesystem::path& profile_folder,
                                                               std::uintmax_t max_bytes = max_history_copy_bytes);

// The newest web visits (at most `max_imported_visits`) of the private copy at
// `db`, opened as a distrusted file but writable, so that a journal left by a
// write in progress is rolled back. Db errors carry SQLite's text.
[[nodiscard]] Result<std::vector<ImportedVisit>> read_history_db(const std::filesystem::path& db);

// Copy, read, remove the copy (whatever happened). Failures to copy, open or
// query are the Invalid error that asks the user to close the other browser
// (files too large keep their own text); a row of the wrong shape is a Db error.
[[nodiscard]] Result<std::vector<ImportedVisit>> read_profile_history(const std::filesystem::path& profile_folder);

// Chromium's microseconds since 1601-01-01 as ms since the Unix epoch.
std::int64_t chromium_time_to_unix_ms(std::int64_t micros);

}  // namespace tarnix::import
