#pragma once
// The read-only list commands of the shell page: history and downloads (bookmarks:
// shell/list_broadcasts.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"

namespace tarnix::app {

// `HistoryEntry` records of the workspace (all without one), newest first, at
// most `limit` brought into 1 … 5000.
[[nodiscard]] Result<nlohmann::json> list_history(BrowserApp& app, const std::optional<std::string>& workspace_id,
                                                  std::int64_t limit);
// The stored downloads, newest first, each one running in this run replaced by its live record.
[[nodiscard]] Result<nlohmann::json> list_downloads(BrowserApp& app, const std::optional<std::string>& workspace_id);

}  // namespace tarnix::app
