#pragma once
// The extension list and its management, store updates and unpacked folders on
// the application object. Every change of `userExtensions` is one read-change-write
// under the state lock, after which the open workspaces' profiles follow the list.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/browser_app.hpp"
#include "bridge/extension_commands.hpp"

namespace tarnix::app {

// `change` edits a copy of `userExtensions` (a value that is not an array reads as
// []); the copy is stored and published unless `change` fails.
[[nodiscard]] Result<void> change_user_extensions(BrowserApp& app, const std::function<Result<void>(nlohmann::json&)>& change);
// After a change of `userExtensions`: the webview side's copy, the generation, and
// one pass in every workspace that has an open content webview.
asio::awaitable<void> load_extensions_in_open_profiles(std::shared_ptr<BrowserApp> app);

// The list items of the workspace: the built-in entry first when there is one.
nlohmann::json list_extensions(BrowserApp& app, const std::string& workspace_id);
// The user extension's id in the profiles: the engine's, its store id, or the one its folder gives.
std::optional<std::string> user_extension_id(BrowserApp& app, const nlohmann::json& entry);

asio::awaitable<Result<void>> reload_extension(std::shared_ptr<BrowserApp> app, std::string path);
// The number of extensions updated without asking; 0 at once while another check runs.
asio::awaitable<Result<std::size_t>> update_store_extensions(std::shared_ptr<BrowserApp> app);
// The periodic check: 90 s after start-up, then 5 hours after each check. Never ends.
asio::awaitable<void> refresh_store_extensions(std::shared_ptr<BrowserApp> app);

class AppExtensionCommands final : public bridge::ExtensionCommands {
public:
    explicit AppExtensionCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    bool is_user_extension(const std::string& id) override;
    asio::awaitable<bridge::Answer> list_extensions(std::string workspace_id) override;
    asio::awaitable<bridge::Answer> activate_extension(std::string extension_id,
                                                       std::optional<state::ContentRect> anchor) override;
    asio::awaitable<bridge::Answer> open_adblock_popup(std::optional<state::ContentRect> anchor) override;
    asio::awaitable<bridge::Answer> open_adblock_dashboard() override;
    asio::awaitable<bridge::Answer> pin_extension(std::string extension_id, bool pinned) override;
    asio::awaitable<bridge::Answer> pin_builtin_extension(bool pinned) override;
    asio::awaitable<bridge::Answer> set_extension_enabled(std::string extension_id, bool enabled) override;
    asio::awaitable<bridge::Answer> reload_extension(std::string extension_id) override;
    asio::awaitable<bridge::Answer> unload_extension(std::string extension_id) override;
    asio::awaitable<bridge::Answer> load_unpacked_extension(std::string workspace_id) override;
    asio::awaitable<bridge::Answer> update_extensions() override;

private:
    // The engine's error when it runs no extensions.
    std::optional<AppError> unsupported(std::string_view method) const;
    asio::awaitable<bridge::Answer> set_flag(std::string extension_id, const char* key, bool value);

    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
