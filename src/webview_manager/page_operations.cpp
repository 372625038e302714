/*
 * Looks up a tab's webview and runs one platform operation on it: a protocol call, a script or a
 * navigation action. Without a webview the first two fail with the tab-closed text, as they owe
 * the caller an answer, while a navigation action counts as done.
 */
#include "webview_manager/webview_manager.hpp"

namespace tarnix::webview_manager {

asio::awaitable<Result<std::string>> WebviewManager::call_cdp(std::string tab_id, std::string method,
                                                               std::string params_json) {
    auto view = co_await tab_webview(std::move(tab_id));
    if (!view) co_return std::unexpected(AppError::webview(platform::kTabClosed));
    auto r = co_await platform::call_cdp(*view, std::move(method), std::move(params_json));
    co_return r;
}

asio::awaitable<Result<std::string>> WebviewManager::execute_script(std::string tab_id, std::string script) {
    auto view = co_await tab_webview(std::move(tab_id));
    if (!view) co_return std::unexpected(AppError::webview(platform::kTabClosed));
    auto r = co_await platform::execute_script(*view, std::move(script));
    co_return r;
}

asio::awaitable<Result<void>> WebviewManager::run_nav_action(std::string tab_id, std::int64_t code) {
    auto view = co_await tab_webview(std::move(tab_id));
    if (!view) co_return Result<void>{};
    auto action = platform::tab_action_from_code(code);
    // A hard reload is sent as a protocol command because `ignoreCache` makes the page load
    // without the cache; the other actions take the platform's navigation call.
    if (action == platform::TabAction::HardReload) {
        auto r = co_await platform::call_cdp(*view, "Page.reload", R"({"ignoreCache":true})");
        if (!r) co_return std::unexpected(AppError::webview(r.error().display()));
        co_return Result<void>{};
    }
    auto r = co_await platform::webview_nav_action(*view, action);
    if (!r) co_return std::unexpected(AppError::webview(r.error().display()));
    co_return Result<void>{};
}

}  // namespace tarnix::webview_manager
