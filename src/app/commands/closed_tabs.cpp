/*
 * Keeps closed tabs in a deque with the newest at the back, one mutex guarding adding, taking and
 * copying.
 */
#include "app/commands/closed_tabs.hpp"

#include <algorithm>
#include <iterator>

namespace tarnix::app {

void ClosedTabs::remember(std::string workspace_id, std::string url) {
    std::lock_guard lock(mutex_);
    list_.emplace_back(std::move(workspace_id), std::move(url));
    while (list_.size() > limit) list_.pop_front();
}

std::optional<ClosedTabs::Entry> ClosedTabs::take(const std::optional<std::string>& workspace_id) {
    std::lock_guard lock(mutex_);
    if (list_.empty()) return std::nullopt;
    auto pick = std::prev(list_.end());
    if (workspace_id) {
        auto own = std::find_if(list_.rbegin(), list_.rend(), [&](const auto& e) { return e.first == *workspace_id; });
        // A reverse iterator's base lies one past its element, hence the step back. With no match
        // `pick` stays on the newest of all.
        if (own != list_.rend()) pick = std::prev(own.base());
    }
    // The entry is moved out first, because erasing destroys it.
    auto entry = std::move(*pick);
    list_.erase(pick);
    return entry;
}

std::deque<ClosedTabs::Entry> ClosedTabs::entries() const {
    std::lock_guard lock(mutex_);
    return list_;
}

}  // namespace tarnix::app
