/*
 * Keeps two maps under one mutex, the records and the speed samples, both by download id. A start
 * fills both, while forgetting and the end of measuring each clear one, so an id can be left in
 * either map alone. Lookups return copies, so no caller holds a reference into a map once the lock
 * is released.
 */
#include "app/page_events/run_downloads.hpp"

namespace tarnix::app {

void RunDownloads::start(const state::DownloadItem& item, std::int64_t now_steady_ms) {
    std::lock_guard lock(mutex_);
    // A second start under the same id replaces the old samples instead of adding to them.
    speeds_.insert_or_assign(item.id, DownloadSpeed{now_steady_ms, 0, {}});
    items_.insert_or_assign(item.id, item);
}

void RunDownloads::put(const state::DownloadItem& item) {
    std::lock_guard lock(mutex_);
    items_.insert_or_assign(item.id, item);
}

std::optional<state::DownloadItem> RunDownloads::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool RunDownloads::contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return items_.contains(id);
}

void RunDownloads::forget(const std::string& id) {
    std::lock_guard lock(mutex_);
    // The speed entry stays: measures_any() still counts this id until stop_measuring() drops it.
    items_.erase(id);
}

void RunDownloads::stop_measuring(const std::string& id) {
    std::lock_guard lock(mutex_);
    speeds_.erase(id);
}

bool RunDownloads::measures_any() const {
    std::lock_guard lock(mutex_);
    return !speeds_.empty();
}

void RunDownloads::overlay(std::vector<state::DownloadItem>& rows) const {
    std::lock_guard lock(mutex_);
    for (auto& row : rows) {
        auto live = items_.find(row.id);
        // The whole row is replaced in place; live downloads without a row are not added.
        if (live != items_.end()) row = live->second;
    }
}

}  // namespace tarnix::app
