#pragma once
// DevTools-protocol work on other targets than a tab's page: a script run inside an
// extension's background page.

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/webview_ops.hpp"

namespace tarnix::webview_manager {

// A background-page target of the extension (its address under "chrome-extension://{id}/").
bool is_background_page_target(const nlohmann::json& target_info, const std::string& extension_id);

// Evaluates `expression` in the extension's background page, reached through the
// webview's protocol channel, and answers the value; the session is left again
// whatever the evaluation gave. Fails with the protocol's error texts.
asio::awaitable<Result<nlohmann::json>> evaluate_in_extension_background(platform::WebviewHandle view,
                                                                         std::string extension_id,
                                                                         std::string expression);

}  // namespace tarnix::webview_manager
