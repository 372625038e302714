#pragma once
// The library and settings commands as the application carries them out: history,
// bookmarks and the reading list, downloads, settings, boosts and the shield
// counters. The bridge methods read their arguments and call these; each answers
// the page's JSON.

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

enum class DownloadControl { Pause = 0, Resume = 1, Cancel = 2 };

class LibraryCommands {
public:
    virtual ~LibraryCommands() = default;

    // History; none for a workspace id means every workspace.
    virtual asio::awaitable<Answer> clear_history(std::optional<std::string> workspace_id) = 0;
    virtual asio::awaitable<Answer> remove_site_history(std::string workspace_id, std::string url) = 0;
    virtual asio::awaitable<Answer> list_recent_sites(std::string workspace_id, std::uint64_t count) = 0;

    // Bookmarks and the reading list.
    virtual asio::awaitable<Answer> add_bookmark(Json fields) = 0;
    virtual asio::awaitable<Answer> update_bookmark(std::string bookmark_id, Json fields) = 0;
    virtual asio::awaitable<Answer> remove_bookmark(std::string bookmark_id) = 0;

    // Downloads.
    virtual asio::awaitable<Answer> remove_download(std::string download_id) = 0;
    virtual asio::awaitable<Answer> open_download(std::string download_id, bool show) = 0;
    virtual asio::awaitable<Answer> control_download(std::string download_id, DownloadControl action) = 0;
    virtual asio::awaitable<Answer> pick_downloads_folder() = 0;

    // Settings: a partial update.
    virtual asio::awaitable<Answer> update_settings(Json patch) = 0;

    // Boosts and the shield counters.
    virtual asio::awaitable<Answer> save_boost(Json fields) = 0;
    virtual asio::awaitable<Answer> delete_boost(std::string boost_id) = 0;
    virtual asio::awaitable<Answer> toggle_boost(std::string boost_id, bool enabled) = 0;
    virtual asio::awaitable<Answer> list_boosts() = 0;
    virtual asio::awaitable<Answer> get_shield_stats(std::string workspace_id, std::string origin) = 0;
    // Drops the site's counters; the caller has already removed its shield and permission entries.
    virtual asio::awaitable<Answer> forget_site_stats(std::string workspace_id, std::string origin) = 0;
};

}  // namespace tarnix::bridge
