#pragma once
// What the shields blocked in this run, by (workspace id, origin): counted by the
// page-event pump, read and forgotten by the shield commands.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/page_event.hpp"
#include "state/small_records.hpp"

namespace tarnix::app {

class ShieldCounters {
public:
    // Counts one block of that kind (stopping at the largest count) and gives the new counters.
    state::ShieldStats count(const std::string& workspace_id, const std::string& origin, platform::ShieldKind kind);
    // All zero when nothing was counted.
    state::ShieldStats of(const std::string& workspace_id, const std::string& origin) const;
    void forget(const std::string& workspace_id, const std::string& origin);
    std::size_t sites() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, state::ShieldStats> counters_;
};

}  // namespace tarnix::app
