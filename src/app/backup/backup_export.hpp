#pragma once
// The backup file: workspaces with their open tabs, bookmarks, recent history and
// settings as one JSON document, and writing it without risk to an older copy.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "store/store.hpp"

namespace tarnix::app {

inline constexpr const char* kBackupFormat = "tbrowser-backup";
// History entries a backup carries, newest first.
inline constexpr std::int64_t kBackupHistoryLimit = 5000;

// The whole document from a snapshot and the store, `exported_at` as its time.
// Fails only when a store query fails.
[[nodiscard]] Result<nlohmann::json> build_backup_document(const state::AppState& snapshot, const store::Store& store,
                                                           std::int64_t exported_at);

// The document as the file holds it: two-space indentation, keys sorted, no final line break.
std::string backup_file_text(const nlohmann::json& document);

// "tarnix-backup-" with today's local date and ".json".
std::string backup_file_name();

// Writes `text` to a new file beside `path`, flushes it to disk and renames it over
// `path`; a failure leaves whatever was at `path` untouched and removes the new file.
[[nodiscard]] Result<void> replace_file_contents(const std::filesystem::path& path, const std::string& text);

}  // namespace tarnix::app
