#pragma once
// Opening an extension: a user extension's popup or options page, the built-in
// ad-block extension's popup and dashboard, and extension pages that pages ask for.

#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/browser_app.hpp"

namespace tarnix::app {

// A "chrome-extension" address of a loaded extension's registered popup page that
// does not ask to be shown in a tab (uilocation=tab).
bool is_popup_page_url(std::string_view url);
// Shows the page in an extension popup when it is a popup page, else in a new active
// tab of the workspace; a failure reaches the user as a notice.
asio::awaitable<void> open_extension_page(std::shared_ptr<BrowserApp> app, std::string url, std::string workspace_id);

}  // namespace tarnix::app
