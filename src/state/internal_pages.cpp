/*
 * Sorts addresses into blank, internal and web ones and finds the tab title of an internal page.
 * The scheme and page names are compared without regard to ASCII case, while the blank addresses
 * must match exactly. Every address falls into exactly one of the three kinds.
 */
#include "state/internal_pages.hpp"

#include <array>
#include <utility>

namespace tarnix::state {

namespace {

constexpr std::string_view scheme = "tarnix://";

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> pages{{
    {"settings", "Settings"},
    {"downloads", "Downloads"},
    {"history", "History"},
    {"bookmarks", "Bookmarks"},
    {"extensions", "Extensions"},
}};

}  // namespace

bool is_internal_url(std::string_view address) {
    return address.size() >= scheme.size() && equal_ascii_nocase(address.substr(0, scheme.size()), scheme);
}

std::string internal_page_title(std::string_view address) {
    std::string_view rest = address.size() >= scheme.size() ? address.substr(scheme.size()) : std::string_view{};
    const std::string_view name = rest.substr(0, rest.find_first_of("#/?"));
    for (const auto& [page, title] : pages) {
        if (equal_ascii_nocase(name, page)) return std::string(title);
    }
    return "Settings";
}

bool is_blank_address(std::string_view address) {
    return address.empty() || address == "about:blank" || address == new_tab_page;
}

bool is_web_address(std::string_view address) { return !is_blank_address(address) && !is_internal_url(address); }

}  // namespace tarnix::state
