#pragma once
// Records of a workspace's browsing data kept outside the live state: bookmarks
// (and reading-list entries), history visits and downloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

struct Bookmark {
    std::string id;
    std::optional<std::string> workspace_id;  // none: every workspace
    std::string title;
    std::string url;
    std::optional<std::string> folder;
    bool show_on_bar = false;
    std::int64_t created_at = 0;
    bool read_later = false;
    std::optional<std::int64_t> read_at;

    bool operator==(const Bookmark&) const = default;
};

struct HistoryEntry {
    std::string id;  // "hist_" and the row number
    std::string workspace_id;
    std::string url;
    std::string title;
    std::int64_t visited_at = 0;

    bool operator==(const HistoryEntry&) const = default;
};

struct DownloadItem {
    std::string id;
    std::string workspace_id;
    std::string filename;
    std::string save_path;
    std::string url;
    std::int64_t total_bytes = 0;
    std::int64_t received_bytes = 0;
    std::string state;  // "progressing", "completed", "interrupted", "cancelled" (and "paused" live)
    std::int64_t started_at = 0;
    std::optional<std::int64_t> ended_at;
    // Live measurements of a running download; left out of the JSON when unset.
    std::optional<double> bytes_per_second;
    std::optional<double> eta_seconds;
    std::vector<double> speed_samples;

    bool operator==(const DownloadItem&) const = default;
};

template <>
struct JsonRecord<Bookmark> {
    static constexpr std::string_view name = "Bookmark";
    static constexpr auto fields = std::tuple{
        json_field<&Bookmark::id>("id"),
        json_field<&Bookmark::workspace_id>("workspaceId"),
        json_field<&Bookmark::title>("title"),
        json_field<&Bookmark::url>("url"),
        json_field<&Bookmark::folder>("folder"),
        json_field<&Bookmark::show_on_bar>("showOnBar"),
        json_field<&Bookmark::created_at>("createdAt"),
        json_field<&Bookmark::read_later>("readLater"),
        json_field<&Bookmark::read_at>("readAt"),
    };
};

template <>
struct JsonRecord<HistoryEntry> {
    static constexpr std::string_view name = "HistoryEntry";
    static constexpr auto fields = std::tuple{
        json_field<&HistoryEntry::id>("id"),
        json_field<&HistoryEntry::workspace_id>("workspaceId"),
        json_field<&HistoryEntry::url>("url"),
        json_field<&HistoryEntry::title>("title"),
        json_field<&HistoryEntry::visited_at>("visitedAt"),
    };
};

template <>
struct JsonRecord<DownloadItem> {
    static constexpr std::string_view name = "DownloadItem";
    static constexpr auto fields = std::tuple{
        json_field<&DownloadItem::id>("id"),
        json_field<&DownloadItem::workspace_id>("workspaceId"),
        json_field<&DownloadItem::filename>("filename"),
        json_field<&DownloadItem::save_path>("savePath"),
        json_field<&DownloadItem::url>("url"),
        json_field<&DownloadItem::total_bytes>("totalBytes"),
        json_field<&DownloadItem::received_bytes>("receivedBytes"),
        json_field<&DownloadItem::state>("state"),
        json_field<&DownloadItem::started_at>("startedAt"),
        json_field<&DownloadItem::ended_at>("endedAt"),
        json_field<&DownloadItem::bytes_per_second>("bytesPerSecond", json_omit_none),
        json_field<&DownloadItem::eta_seconds>("etaSeconds", json_omit_none),
        json_field<&DownloadItem::speed_samples>("speedSamples", json_omit_empty),
    };
};

nlohmann::json bookmark_to_json_value(const Bookmark& bookmark);
void bookmark_to_json_text(const Bookmark& bookmark, std::string& out);
[[nodiscard]] Result<Bookmark> bookmark_from_json_value(const nlohmann::json& value);

nlohmann::json history_entry_to_json_value(const HistoryEntry& entry);
void history_entry_to_json_text(const HistoryEntry& entry, std::string& out);

nlohmann::json download_item_to_json_value(const DownloadItem& item);
void download_item_to_json_text(const DownloadItem& item, std::string& out);

// The first bookmark whose url (or id) equals the text byte for byte.
std::optional<Bookmark> find_bookmark_by_url(std::vector<Bookmark> bookmarks, std::string_view url);
std::optional<Bookmark> find_bookmark_by_id(std::vector<Bookmark> bookmarks, std::string_view id);

}  // namespace tarnix::state
