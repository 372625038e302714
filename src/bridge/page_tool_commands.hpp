#pragma once
// The page tools as the application carries them out: find, zoom, capture,
// screenshots, page content and the page actions. None changes the state; each
// answers the page's JSON.

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

enum class PageTool { SavePage, Print, DevTools };

class PageToolCommands {
public:
    virtual ~PageToolCommands() = default;

    // On the current tab. A term starts a new search, none steps to the next or
    // previous match; `stop` ends the search. The count comes later as "tb:find".
    virtual asio::awaitable<Answer> find_in_page(std::optional<std::string> term, bool forward, bool stop) = 0;
    // No step reads the factor; 0 resets it, a positive or negative step moves one level.
    virtual asio::awaitable<Answer> zoom_page(std::optional<std::int64_t> step) = 0;
    // The current tab without a tab id. A data URL, or null.
    virtual asio::awaitable<Answer> capture_tab(std::optional<std::string> tab_id, bool glass) = 0;
    virtual asio::awaitable<Answer> save_screenshot(std::string data_url, std::optional<std::string> name) = 0;
    virtual asio::awaitable<Answer> extract_page_content() = 0;
    virtual asio::awaitable<Answer> run_page_tool(PageTool tool) = 0;
};

}  // namespace tarnix::bridge
