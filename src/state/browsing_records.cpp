#include "state/browsing_records.hpp"

namespace tarnix::state {

nlohmann::json bookmark_to_json_value(const Bookmark& bookmark) { return to_value(bookmark); }
void bookmark_to_json_text(const Bookmark& bookmark, std::string& out) { to_text(bookmark, out); }
Result<Bookmark> bookmark_from_json_value(const nlohmann::json& value) { return from_value<Bookmark>(value); }

nlohmann::json history_entry_to_json_value(const HistoryEntry& entry) { return to_value(entry); }
void history_entry_to_json_text(const HistoryEntry& entry, std::string& out) { to_text(entry, out); }

nlohmann::json download_item_to_json_value(const DownloadItem& item) { return to_value(item); }
void download_item_to_json_text(const DownloadItem& item, std::string& out) { to_text(item, out); }

std::optional<Bookmark> find_bookmark_by_url(std::vector<Bookmark> bookmarks, std::string_view url) {
    for (auto& b : bookmarks)
        if (b.url == url) return std::move(b);
    return std::nullopt;
}

std::optional<Bookmark> find_bookmark_by_id(std::vector<Bookmark> bookmarks, std::string_view id) {
    for (auto& b : bookmarks)
        if (b.id == id) return std::move(b);
    return std::nullopt;
}

}  // namespace tarnix::state
