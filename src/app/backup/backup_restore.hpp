#pragma once
// Merging a backup file into the running browser: new workspaces with their tabs,
// settings, bookmarks not there yet, and the file's history recorded again.

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"

namespace tarnix::app {

inline constexpr const char* kNotABackup = "This file is not a Tarnix backup.";

// Most a file may carry; a file beyond them is not taken as a backup at all.
inline constexpr std::size_t kBackupMaxWorkspaces = 1000;
inline constexpr std::size_t kBackupMaxTabsPerWorkspace = 5000;
// Every tab of the file together: each one stays in the state and in every publication.
inline constexpr std::size_t kBackupMaxTabs = 10000;
inline constexpr std::size_t kBackupMaxBookmarks = 500000;
inline constexpr std::size_t kBackupMaxHistory = 50000;

// Settings that name local paths, code, or where a secret goes: a file never sets them.
inline constexpr const char* kKeptOnRestore[] = {"downloadsPath", "userExtensions", "aiApiKey", "aiEndpoint"};

struct RestoreCounts {
    std::uint32_t workspaces = 0;
    std::uint32_t tabs = 0;
    std::uint32_t bookmarks = 0;
    std::uint32_t history = 0;
};

// True for an object whose `format` is the backup's, whose workspace ids are each
// one safe folder name (or absent), and whose lists and tab total stay within the
// limits above.
bool is_acceptable_backup(const nlohmann::json& document);

// The file's workspaces that the state lacks, with the tabs whose addresses a tab
// may show, and the file's settings merged in (but for `kKeptOnRestore`); then the
// publication. `ids` maps
// each workspace id of the file to the workspace standing for it.
void restore_backup_in_state(BrowserApp& app, const nlohmann::json& document,
                             std::map<std::string, std::string>& ids, RestoreCounts& counts);

// Everything after the state: save, bookmarks, history, the bookmark list to the page.
// Stops at the first failure; what was done before stays.
[[nodiscard]] Result<RestoreCounts> restore_backup_document(BrowserApp& app, const nlohmann::json& document);

}  // namespace tarnix::app
