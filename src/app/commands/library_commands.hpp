#pragma once
// History, bookmarks, downloads, settings, boosts and the shield counters on the
// application object, and the broadcasts that keep the shell page's lists current.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "bridge/library_commands.hpp"

namespace tarnix::app {

class AppLibraryCommands final : public bridge::LibraryCommands {
public:
    explicit AppLibraryCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    asio::awaitable<bridge::Answer> clear_history(std::optional<std::string> workspace_id) override;
    asio::awaitable<bridge::Answer> remove_site_history(std::string workspace_id, std::string url) override;
    asio::awaitable<bridge::Answer> list_recent_sites(std::string workspace_id, std::uint64_t count) override;

    asio::awaitable<bridge::Answer> add_bookmark(bridge::Json fields) override;
    asio::awaitable<bridge::Answer> update_bookmark(std::string bookmark_id, bridge::Json fields) override;
    asio::awaitable<bridge::Answer> remove_bookmark(std::string bookmark_id) override;

    asio::awaitable<bridge::Answer> remove_download(std::string download_id) override;
    asio::awaitable<bridge::Answer> open_download(std::string download_id, bool show) override;
    asio::awaitable<bridge::Answer> control_download(std::string download_id, bridge::DownloadControl action) override;
    asio::awaitable<bridge::Answer> pick_downloads_folder() override;

    asio::awaitable<bridge::Answer> update_settings(bridge::Json patch) override;

    asio::awaitable<bridge::Answer> save_boost(bridge::Json fields) override;
    asio::awaitable<bridge::Answer> delete_boost(std::string boost_id) override;
    asio::awaitable<bridge::Answer> toggle_boost(std::string boost_id, bool enabled) override;
    asio::awaitable<bridge::Answer> list_boosts() override;
    asio::awaitable<bridge::Answer> get_shield_stats(std::string workspace_id, std::string origin) override;
    asio::awaitable<bridge::Answer> forget_site_stats(std::string workspace_id, std::string origin) override;

private:
    std::shared_ptr<BrowserApp> app_;
};

// The key under which history counts a URL as one site: the host without one
// leading "www.", with ":" and the port when the URL names one; the text itself
// when it does not parse or has no host.
std::string history_site_key(std::string_view url);

// Merges the partial settings, publishes, refreshes the browser preferences and
// carries the change to the content webviews (colour scheme, form flags, user
// extensions) and the layout (split mode). Never fails.
asio::awaitable<void> update_settings(std::shared_ptr<BrowserApp> app, nlohmann::json patch);

}  // namespace tarnix::app
