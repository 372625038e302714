// Bringing the content webviews in line with the tabs the shell page shows.

#include <algorithm>

#include "webview_manager/webview_manager.hpp"

namespace tarnix::webview_manager {

namespace {

// A webview or local proxy of the workspace built with other settings: its
// profile cannot change under it, so the workspace starts again.
bool workspace_settings_changed(WebviewMaps& maps, const std::string& workspace_id, const WebviewParams& params) {
    for (const auto& [id, tab] : maps.tabs) {
        if (tab.workspace_id == workspace_id && !(tab.params == params)) return true;
    }
    auto proxy = maps.proxies.find(workspace_id);
    return proxy != maps.proxies.end() && !(proxy->second.params == params);
}

}  // namespace

asio::awaitable<std::pair<std::vector<std::string>, std::optional<AppError>>> WebviewManager::ensure_tab_webviews(
    LockedMaps& maps, std::vector<TabWebviewRequest> requests) {
    std::vector<std::string> visible;
    std::optional<AppError> first_error;
    for (auto& request : requests) {
        if (workspace_settings_changed(*maps, request.workspace_id, request.params)) {
            co_await close_workspace_webviews_locked(maps, request.workspace_id);
            std::erase_if(visible, [&](const std::string& id) { return !maps->tabs.contains(id); });
        }
        std::string tab_id = request.tab_id;
        if (maps->tabs.contains(tab_id)) {
            visible.push_back(std::move(tab_id));
            continue;
        }
        auto made = co_await create_tab_webview(maps, std::move(request));
        if (made) {
            visible.push_back(std::move(tab_id));
        } else if (!first_error) {
            first_error = made.error();
        }
    }
    co_return std::pair{std::move(visible), std::move(first_error)};
}

asio::awaitable<Result<void>> WebviewManager::prepare_tab_webviews(std::vector<TabWebviewRequest> requests) {
    auto maps = co_await lock_maps();
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto ensure = ensure_tab_webviews(maps, std::move(requests));
    auto made = co_await std::move(ensure);
    if (made.second) co_return std::unexpected(std::move(*made.second));
    co_return Result<void>{};
}

asio::awaitable<Result<void>> WebviewManager::sync_visible_tabs(std::vector<TabWebviewRequest> requests,
                                                                SplitSettings split, bool focus,
                                                                std::size_t focus_index) {
    // Held to the end: creations and closings never overlap.
    auto maps = co_await lock_maps();
    auto ensure = ensure_tab_webviews(maps, std::move(requests));
    auto ensured = co_await std::move(ensure);
    std::vector<std::string> visible = std::move(ensured.first);
    std::optional<AppError> first_error = std::move(ensured.second);

    std::optional<std::string> fullscreen;
    update_layout([&](ContentLayout& l) {
        l.visible_tab_ids = visible;
        const SplitSettings recorded = visible.size() == 2 ? split : kSinglePane;
        l.split_orientation = recorded.orientation;
        l.split_ratio = recorded.ratio;
        fullscreen = l.fullscreen_tab_id;
    });
    // A full-screen tab that is no longer shown takes the window out of full screen.
    if (fullscreen && std::ranges::find(visible, *fullscreen) == visible.end()) {
        auto left = co_await set_tab_fullscreen(*fullscreen, false);
        if (!left) co_return left;
    }
    auto laid = co_await layout_content_webviews();
    if (!laid) co_return laid;

    for (const auto& id : visible) platform::post_visible(maps->tabs.at(id).webview, true);
    for (const auto& [id, tab] : maps->tabs) {
        if (std::ranges::find(visible, id) == visible.end()) platform::post_visible(tab.webview, false);
    }
    if (focus && !visible.empty()) {
        const std::string& target = visible[focus_index < visible.size() ? focus_index : 0];
        platform::focus_webview(maps->tabs.at(target).webview);
    }
    focus_shell_webview();

    if (first_error) co_return std::unexpected(std::move(*first_error));
    co_return Result<void>{};
}

}  // namespace tarnix::webview_manager
