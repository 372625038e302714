/*
 * Counts blocks per pair of workspace and origin in one map under a mutex. Counting creates a
 * pair's entry at its first block, while reading never adds one, so the map's size is the number
 * of pairs counted and not forgotten since. Callers get copies taken under the lock.
 */
#include "app/page_events/shield_counters.hpp"

#include <cstdint>
#include <limits>

namespace tarnix::app {

namespace {

void saturating_increment(std::uint64_t& counter) {
    // At the maximum the counter stays put, as an unsigned increment there would wrap to 0.
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

}  // namespace

state::ShieldStats ShieldCounters::count(const std::string& workspace_id, const std::string& origin,
                                         platform::ShieldKind kind) {
    std::lock_guard lock(mutex_);
    // A new pair starts from the same zeros that of() reports, so one Script and then one Video
    // block give 1 and 1.
    auto& counters = counters_[{workspace_id, origin}];
    switch (kind) {
    case platform::ShieldKind::Script: saturating_increment(counters.scripts_blocked); break;
    case platform::ShieldKind::Video: saturating_increment(counters.videos_blocked); break;
    case platform::ShieldKind::ThirdPartyCookie: saturating_increment(counters.third_party_cookies_blocked); break;
    case platform::ShieldKind::HttpsUpgrade: saturating_increment(counters.https_upgrades); break;
    }
    return counters;
}

state::ShieldStats ShieldCounters::of(const std::string& workspace_id, const std::string& origin) const {
    std::lock_guard lock(mutex_);
    auto it = counters_.find({workspace_id, origin});
    return it == counters_.end() ? state::ShieldStats{} : it->second;
}

void ShieldCounters::forget(const std::string& workspace_id, const std::string& origin) {
    std::lock_guard lock(mutex_);
    // Does nothing for an unknown pair; a later block starts again from zero.
    counters_.erase({workspace_id, origin});
}

std::size_t ShieldCounters::sites() const {
    std::lock_guard lock(mutex_);
    return counters_.size();
}

}  // namespace tarnix::app
