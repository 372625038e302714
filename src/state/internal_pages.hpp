#pragma once
// The browser's own pages under "tarnix://", which the shell page draws itself.

#include <string>
#include <string_view>

namespace tarnix::state {

inline constexpr std::string_view new_tab_page = "about:tbrowser";

// True when the address starts with "tarnix://" (ASCII letters in any case).
bool is_internal_url(std::string_view address);

// The tab title of an internal address: "Settings", "Downloads", "History",
// "Bookmarks" or "Extensions"; an unknown page name counts as the settings page.
std::string internal_page_title(std::string_view address);

// True for an address that shows no page: empty, "about:blank" or the new-tab page.
bool is_blank_address(std::string_view address);

// True for a web address: neither blank nor internal.
bool is_web_address(std::string_view address);

}  // namespace tarnix::state
