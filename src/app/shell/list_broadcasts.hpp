#pragma once
// The lists of the shell page that the core keeps current: "tb:history" (the active
// workspace's newest visits) and "tb:bookmarks".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "state/browsing_records.hpp"

namespace tarnix::app {

// Visits in a "tb:history" list.
inline constexpr std::int64_t kHistoryListed = 500;

bool is_active_workspace(BrowserApp& app, std::string_view workspace_id);

// "tb:history" with these rows, newest first.
void emit_history_rows(BrowserApp& app, const std::vector<state::HistoryEntry>& rows);

// "tb:history" with the workspace's newest `kHistoryListed` visits, only when it is the
// active workspace.
[[nodiscard]] Result<void> emit_history_list(BrowserApp& app, std::string_view workspace_id);

// The workspace's own and the shared bookmarks (every one without a workspace), newest first.
[[nodiscard]] Result<nlohmann::json> list_bookmarks(BrowserApp& app, const std::optional<std::string>& workspace_id);

// "tb:bookmarks" with the active workspace's bookmarks (every one without an
// active workspace). A failed read is returned and nothing is sent.
[[nodiscard]] Result<void> emit_bookmarks_list(BrowserApp& app);

}  // namespace tarnix::app
