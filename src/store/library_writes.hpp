#pragma once
// The deletions of the shell page's library commands: visits, bookmarks, downloads.

#include <functional>
#include <optional>
#include <string_view>

#include "store/store.hpp"

namespace tarnix::store {

// Every visit of the workspace (of every workspace without one).
[[nodiscard]] Result<void> clear_history(const Store& store, std::optional<std::string_view> workspace_id);
// The workspace's visits whose address `matches`, in one transaction; how many went.
[[nodiscard]] Result<std::size_t> delete_visits_matching(const Store& store, std::string_view workspace_id,
                                                         const std::function<bool(std::string_view url)>& matches);
// True when a row went.
[[nodiscard]] Result<bool> delete_bookmark(const Store& store, std::string_view bookmark_id);
[[nodiscard]] Result<bool> delete_download(const Store& store, std::string_view download_id);

}  // namespace tarnix::store
