#pragma once
// The page tools on the application object: each acts on a tab's webview and
// leaves the state as it is.

#include <memory>
#include <string>

#include "app/browser_app.hpp"
#include "bridge/page_tool_commands.hpp"

namespace tarnix::app {

// The script that reads the page's title, address and visible text for the assistant.
extern const char* const kPageContentScript;

// "Screenshot {local date and time}.png" for the time `ms`.
std::string default_screenshot_name(std::int64_t ms);

class AppPageToolCommands final : public bridge::PageToolCommands {
public:
    explicit AppPageToolCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    asio::awaitable<bridge::Answer> find_in_page(std::optional<std::string> term, bool forward, bool stop) override;
    asio::awaitable<bridge::Answer> zoom_page(std::optional<std::int64_t> step) override;
    asio::awaitable<bridge::Answer> capture_tab(std::optional<std::string> tab_id, bool glass) override;
    asio::awaitable<bridge::Answer> save_screenshot(std::string data_url, std::optional<std::string> name) override;
    asio::awaitable<bridge::Answer> extract_page_content() override;
    asio::awaitable<bridge::Answer> run_page_tool(bridge::PageTool tool) override;

private:
    asio::awaitable<std::optional<platform::WebviewHandle>> current_webview();

    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
