#pragma once
// After the page policy changed: the open pages take the new shields.

#include <memory>

#include <asio/awaitable.hpp>

#include "app/browser_app.hpp"

namespace tarnix::app {

// Each tab webview in turn, on a copy of the list taken under the maps' lock; a
// failure is logged at DEBUG ("shields refresh: {}") and the next tab follows.
asio::awaitable<void> refresh_shields(std::shared_ptr<BrowserApp> app);

}  // namespace tarnix::app
