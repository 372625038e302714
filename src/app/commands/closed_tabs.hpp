#pragma once
// The tabs closed in this run that "reopen closed tab" can bring back.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tarnix::app {

class ClosedTabs {
public:
    static constexpr std::size_t limit = 25;
    // (workspace id, address)
    using Entry = std::pair<std::string, std::string>;

    // Keeps the newest `limit`.
    void remember(std::string workspace_id, std::string url);
    // Takes the newest of the workspace, else the newest of all; none when empty.
    std::optional<Entry> take(const std::optional<std::string>& workspace_id);
    // Oldest first.
    std::deque<Entry> entries() const;

private:
    mutable std::mutex mutex_;
    std::deque<Entry> list_;
};

}  // namespace tarnix::app
