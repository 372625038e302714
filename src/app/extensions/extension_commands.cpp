#include "app/extensions/extension_commands.hpp"

#include <algorithm>
#include <chrono>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/commands/library_commands.hpp"
#include "app/extensions/extension_host.hpp"
#include "app/publication/browser_prefs.hpp"
#include "app/publication/state_publication.hpp"
#include "app/shell/shell_events.hpp"
#include "crx/extension_info.hpp"
#include "crx/store_updates.hpp"
#include "crx/unpack.hpp"
#include "platform/webview_ops.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

// Note for this file: g++ 12 destroys a lambda or braced aggregate that is a temporary
// of a co_await expression twice, so such arguments are named before the co_await.

namespace tarnix::app {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

json list_in(const state::Settings& settings) {
    auto it = settings.find("userExtensions");
    return it != settings.end() && it->is_array() ? *it : json::array();
}

json user_extensions_of(BrowserApp& app) {
    auto s = lock_state(app);
    return list_in(s->settings);
}

json member_or_null(const json& entry, const char* key) {
    if (!entry.is_object()) return nullptr;
    auto it = entry.find(key);
    return it == entry.end() ? json(nullptr) : *it;
}

bool has_path(const json& entry, std::string_view path) {
    if (!entry.is_object()) return false;
    auto it = entry.find("path");
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == path;
}

bool flag_or(const json& entry, const char* key, bool fallback) {
    json v = member_or_null(entry, key);
    return v.is_boolean() ? v.get<bool>() : fallback;
}

asio::awaitable<void> wait_for(std::chrono::seconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

Result<void> change_user_extensions(BrowserApp& app, const std::function<Result<void>(json&)>& change) {
    {
        auto s = lock_state(app);
        json list = list_in(s->settings);
        TRY(change(list));
        s->settings["userExtensions"] = std::move(list);
    }
    publish_state(app);
    return {};
}

asio::awaitable<void> load_extensions_in_open_profiles(std::shared_ptr<BrowserApp> app) {
    refresh_browser_prefs(*app);
    auto& webviews = *app->webviews();
    webviews.bump_extensions_generation();
    std::vector<std::string> done;
    auto views = co_await webviews.list_webview_tabs();
    for (auto& [workspace_id, view] : views) {
        if (std::ranges::find(done, workspace_id) != done.end()) continue;
        auto op = webviews.load_profile_extensions(workspace_id, view);
        co_await std::move(op);
        done.push_back(workspace_id);
    }
}

std::optional<std::string> user_extension_id(BrowserApp& app, const json& entry) {
    json path = member_or_null(entry, "path");
    if (path.is_string()) {
        if (auto id = app.webviews()->extension_id_for_path(path.get<std::string>())) return id;
    }
    if (json store = member_or_null(entry, "storeId"); store.is_string()) return store.get<std::string>();
    if (path.is_string()) return crx::folder_extension_id(path.get<std::string>());
    return std::nullopt;
}

json list_extensions(BrowserApp& app, const std::string& workspace_id) {
    json out = json::array();
    state::Settings settings;
    {
        auto s = lock_state(app);
        settings = s->settings;
    }
    auto& webviews = *app.webviews();
    if (auto adblock = webviews.builtin_adblock()) {
        using State = webview_manager::WebviewManager::AdblockState;
        auto state = webviews.adblock_state(workspace_id);
        const bool installed = state == State::On || state == State::Off;
        json settings_json = json::object();
        if (auto it = settings.find("ublockPinned"); it != settings.end()) settings_json["ublockPinned"] = *it;
        out.push_back(ublock::builtin_extension_entry(*adblock, workspace_id, installed, state == State::On, settings_json));
    }
    for (const auto& entry : list_in(settings)) {
        json path = member_or_null(entry, "path");
        const std::string id = path.is_string() ? path.get<std::string>() : std::string();
        std::optional<std::string> engine_id = path.is_string() ? webviews.extension_id_for_path(id) : std::nullopt;
        json store = member_or_null(entry, "storeId");
        json extension_id = engine_id ? json(*engine_id) : store.is_string() ? store : json(nullptr);
        json popup = member_or_null(entry, "popup");
        out.push_back({{"id", id},
                       {"extensionId", extension_id},
                       {"workspaceId", workspace_id},
                       {"name", member_or_null(entry, "name")},
                       {"version", member_or_null(entry, "version")},
                       {"description", member_or_null(entry, "description")},
                       {"path", id},
                       {"enabled", flag_or(entry, "enabled", true)},
                       {"installed", true},
                       {"iconUrl", member_or_null(entry, "iconUrl")},
                       {"pinned", flag_or(entry, "pinned", false)},
                       {"builtin", false},
                       {"unpacked", store.is_null()},
                       {"hasPopup", popup.is_string() && !popup.get_ref<const std::string&>().empty()}});
    }
    return out;
}

asio::awaitable<Result<void>> reload_extension(std::shared_ptr<BrowserApp> app, std::string path) {
    json list = user_extensions_of(*app);
    if (std::ranges::none_of(list, [&](const json& e) { return has_path(e, path); }))
        co_return std::unexpected(AppError::not_found("Extension"));
    auto read = [path] { return crx::read_extension_info(path); };
    auto info = co_await app->webviews()->blocking().run(std::move(read));
    if (!info) co_return std::unexpected(info.error());
    auto replaced = change_user_extensions(*app, [&](json& entries) -> Result<void> {
        auto it = std::ranges::find_if(entries, [&](const json& e) { return has_path(e, path); });
        if (it == entries.end()) return std::unexpected(AppError::not_found("Extension"));
        json fresh = *info;
        for (const char* key : {"enabled", "pinned", "storeId"}) {
            json old = member_or_null(*it, key);
            if (!old.is_null()) fresh[key] = old;
        }
        *it = std::move(fresh);
        return {};
    });
    if (!replaced) co_return replaced;
    auto follow = load_extensions_in_open_profiles(app);
    co_await std::move(follow);
    co_return Result<void>{};
}

asio::awaitable<Result<std::size_t>> update_store_extensions(std::shared_ptr<BrowserApp> app) {
    StoreUpdateGate::Turn turn(app->store_update_gate());
    if (!turn.held()) co_return std::size_t{0};
    json list = user_extensions_of(*app);
    auto check = [app, list = std::move(list)] {
        AppExtensionHost host(app);
        return crx::check_store_updates(host, list);
    };
    Result<std::size_t> outcome = std::unexpected(AppError::network("the update check did not run"));
    try {
        outcome = co_await app->webviews()->blocking().run(std::move(check));
    } catch (const std::exception& e) {
        outcome = std::unexpected(AppError::network(e.what()));
    }
    co_return outcome;
}

asio::awaitable<void> refresh_store_extensions(std::shared_ptr<BrowserApp> app) {
    co_await wait_for(std::chrono::seconds(90));
    for (;;) {
        auto check = update_store_extensions(app);
        auto count = co_await std::move(check);
        if (!count) {
            app_log().warn("extension update check: {}", count.error().display());
        } else if (*count > 0) {
            app_log().info("{} extension(s) updated", *count);
        }
        co_await wait_for(std::chrono::seconds(18000));
    }
}

std::optional<AppError> AppExtensionCommands::unsupported(std::string_view method) const {
    if (app_->platform()->runs_extensions()) return std::nullopt;
    return platform::engine_unsupported(method);
}

bool AppExtensionCommands::is_user_extension(const std::string& id) {
    json list = user_extensions_of(*app_);
    return std::ranges::any_of(list, [&](const json& e) { return has_path(e, id); });
}

asio::awaitable<bridge::Answer> AppExtensionCommands::list_extensions(std::string workspace_id) {
    if (auto e = unsupported("listExtensions")) co_return std::unexpected(*e);
    co_return app::list_extensions(*app_, workspace_id);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::set_flag(std::string extension_id, const char* key, bool value) {
    auto changed = change_user_extensions(*app_, [&](json& entries) -> Result<void> {
        // Every entry of the path, and the list is stored even when none matched.
        for (auto& e : entries)
            if (has_path(e, extension_id)) e[key] = value;
        return {};
    });
    if (!changed) co_return std::unexpected(changed.error());
    auto follow = load_extensions_in_open_profiles(app_);
    co_await std::move(follow);
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::pin_extension(std::string extension_id, bool pinned) {
    if (auto e = unsupported("pinExtension")) co_return std::unexpected(*e);
    co_return co_await set_flag(std::move(extension_id), "pinned", pinned);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::pin_builtin_extension(bool pinned) {
    if (auto e = unsupported("pinExtension")) co_return std::unexpected(*e);
    auto op = app::update_settings(app_, json{{"ublockPinned", pinned}});
    co_await std::move(op);
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::set_extension_enabled(std::string extension_id, bool enabled) {
    if (auto e = unsupported("setExtensionEnabled")) co_return std::unexpected(*e);
    co_return co_await set_flag(std::move(extension_id), "enabled", enabled);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::reload_extension(std::string extension_id) {
    if (auto e = unsupported("reloadExtension")) co_return std::unexpected(*e);
    auto op = app::reload_extension(app_, std::move(extension_id));
    auto done = co_await std::move(op);
    if (!done) co_return std::unexpected(done.error());
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::unload_extension(std::string extension_id) {
    if (auto e = unsupported("unloadExtension")) co_return std::unexpected(*e);
    std::optional<json> removed;
    auto changed = change_user_extensions(*app_, [&](json& entries) -> Result<void> {
        auto it = std::ranges::find_if(entries, [&](const json& e) { return has_path(e, extension_id); });
        if (it == entries.end()) return std::unexpected(AppError::not_found("Extension"));
        removed = *it;
        entries.erase(it);
        return {};
    });
    if (!removed) co_return json(false);
    if (!changed) co_return std::unexpected(changed.error());
    auto follow = load_extensions_in_open_profiles(app_);
    co_await std::move(follow);
    // A store extension's folder goes with it; an unpacked one's folder is the user's.
    json store = member_or_null(*removed, "storeId");
    if (store.is_string()) {
        const std::string id = store.get<std::string>();
        if (!id.empty() && std::ranges::all_of(id, [](char c) { return c >= 'a' && c <= 'z'; })) {
            auto remove = [folder = extensions_dir(*app_) / id] {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            };
            co_await app_->webviews()->blocking().run(std::move(remove));
        }
    }
    co_return json(true);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::load_unpacked_extension(std::string workspace_id) {
    if (auto e = unsupported("loadUnpackedExtension")) co_return std::unexpected(*e);
    // The dialog is awaited on the window thread's terms; the runtime goes on meanwhile.
    auto dialog = platform::pick_folder(app_->main_window(), "Select the extension directory");
    auto choice = co_await std::move(dialog);
    if (!choice) co_return std::unexpected(choice.error());
    if (!*choice) co_return json(nullptr);
    const std::string folder = (*choice)->string();
    auto read = [folder] { return crx::read_extension_info(folder); };
    auto info = co_await app_->webviews()->blocking().run(std::move(read));
    if (!info) co_return std::unexpected(info.error());
    (*info)["enabled"] = true;
    auto changed = change_user_extensions(*app_, [&](json& entries) -> Result<void> {
        auto it = std::ranges::find_if(entries, [&](const json& e) { return has_path(e, folder); });
        if (it != entries.end()) {
            *it = *info;
        } else {
            entries.push_back(*info);
        }
        return {};
    });
    if (!changed) co_return std::unexpected(changed.error());
    auto follow = load_extensions_in_open_profiles(app_);
    co_await std::move(follow);
    for (auto& item : app::list_extensions(*app_, workspace_id))
        if (!item.value("builtin", false) && item.value("path", "") == folder) co_return item;
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppExtensionCommands::update_extensions() {
    if (auto e = unsupported("updateExtensions")) co_return std::unexpected(*e);
    for (const std::string& path : crx::unpacked_extension_paths(user_extensions_of(*app_))) {
        auto op = app::reload_extension(app_, path);
        if (auto done = co_await std::move(op); !done)
            app_log().warn("{} could not be reloaded: {}", path, done.error().display());
    }
    auto check = update_store_extensions(app_);
    auto count = co_await std::move(check);
    if (!count) co_return std::unexpected(count.error());
    emit_notice(app_->main_window(), "Extensions updated");
    co_return json(nullptr);
}

}  // namespace tarnix::app
