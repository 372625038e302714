#pragma once
// The downloads of this run, by download id, with the speed samples of those still
// running. The page-event pump writes them; the download commands and lists read them.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/page_events/download_speed.hpp"
#include "state/browsing_records.hpp"

namespace tarnix::app {

class RunDownloads {
public:
    // A started download: its record, and its speed measured from `now_steady_ms`.
    void start(const state::DownloadItem& item, std::int64_t now_steady_ms);
    // Sets the record (tests and restores of a live row).
    void put(const state::DownloadItem& item);
    std::optional<state::DownloadItem> find(const std::string& id) const;
    bool contains(const std::string& id) const;
    // Drops the record; the download's later events find none and are dropped.
    void forget(const std::string& id);
    // Changes the live record and gives a copy of it, in one hold of the lock, so that
    // a removal in between is never undone; none when the download is not live.
    // `change` gets the record and its speed samples (null when no longer measured).
    template <class Change>
    std::optional<state::DownloadItem> change(const std::string& id, Change&& change) {
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        if (it == items_.end()) return std::nullopt;
        auto speed = speeds_.find(id);
        change(it->second, speed == speeds_.end() ? nullptr : &speed->second);
        return it->second;
    }
    // A download that stopped running is no longer measured.
    void stop_measuring(const std::string& id);
    bool measures_any() const;
    // Each row that is live here becomes its live record.
    void overlay(std::vector<state::DownloadItem>& rows) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, state::DownloadItem> items_;
    std::map<std::string, DownloadSpeed> speeds_;
};

}  // namespace tarnix::app
