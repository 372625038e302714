/*
 * Turns typed text into the one address to open, by running a chain of tests from the strictest
 * reading to the loosest. Each helper returns nullopt to hand the text on, and
 * normalize_address_input fixes the order: new-tab page, internal page, complete URL, bare host,
 * and a search when nothing else fits. URLs built or accepted here also have to pass
 * is_allowed_url. The settings matter only for choosing the search engine.
 */
#include "address/address_input.hpp"

#include <unicode/uchar.h>

#include <array>

#include "address/url_acceptance.hpp"
#include "state/internal_pages.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace tarnix::address {
namespace {

// The first entry is the fallback of search_engine, so the order matters there. Each path starts
// with "/" because search_url joins host and path without a separator.
constexpr std::array<SearchEngine, 8> engines = {{
    {"google", "Google", "www.google.com", "/search", "q"},
    {"bing", "Bing", "www.bing.com", "/search", "q"},
    {"brave", "Brave Search", "search.brave.com", "/search", "q"},
    {"yahoo", "Yahoo", "search.yahoo.com", "/search", "p"},
    {"ecosia", "Ecosia", "www.ecosia.org", "/search", "q"},
    {"yandex", "Yandex", "yandex.com", "/search/", "text"},
    {"startpage", "Startpage", "www.startpage.com", "/search", "q"},
    {"duckduckgo", "DuckDuckGo", "duckduckgo.com", "/", "q"},
}};

// Lowercase, since internal_page_address lowers the typed page name before comparing.
constexpr std::array<std::string_view, 5> internal_pages = {"history", "settings", "downloads", "bookmarks",
                                                            "extensions"};

// Changes A-Z only and leaves the bytes of UTF-8 sequences alone, so the length stays the same.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// Four decimal parts 0-255 without leading zeros, at most 15 bytes.
bool is_dotted_decimal_ipv4(std::string_view s) {
    if (s.empty() || s.size() > 15) return false;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // At most three digits reach the sum below, so it cannot overflow. A trailing dot, as in
        // "1.2.3.4.", leaves an empty last part and fails here.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool is_local_host_text(std::string_view host) {
    return is_dotted_decimal_ipv4(host) || (host.size() == 9 && ascii_lower(host) == "localhost");
}

// Judges the text after the last dot: "example.com" passes by "com", while "3.14" fails by "14"
// and ends up as a search. Without a dot, or with one at the end, the label is empty and fails.
// The size test runs before host.front(), so an empty host is never read.
bool is_acceptable_top_label(std::string_view host) {
    const std::size_t dot = host.rfind('.');
    const std::string_view label = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
    if (label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--") return true;
    if (label.size() < 2 || host.front() == '.') return false;
    bool alphabetic = true;
    for_each_code_point(label, [&](UChar32 c, std::size_t, std::size_t) {
        const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        alphabetic = ascii_letter || (c >= 0xAA && u_isUAlphabetic(c));
        return alphabetic;
    });
    return alphabetic;
}

// An optional "+", then one or more ASCII digits, at most 65535.
bool is_u16_text(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long run of digits stops before v can overflow.
        if (v > 65535) return false;
    }
    return true;
}

std::optional<std::string> internal_page_address(std::string_view text) {
    if (text.size() < 9) return std::nullopt;
    const std::string prefix = ascii_lower(text.substr(0, 9));
    if (prefix != "tarnix://" && prefix != "chrome://") return std::nullopt;
    const std::string_view after = text.substr(9);
    const std::string page = ascii_lower(after.substr(0, after.find_first_of("#/?")));
    for (auto name : internal_pages) {
        if (page == name) return "tarnix://" + std::string(after);
    }
    return std::nullopt;
}

std::optional<std::string> ready_url(std::string_view text) {
    auto u = url::Url::parse(text);
    if (!u) return std::nullopt;
    const std::string_view s = u->scheme();
    // A URL parser can read "localhost:3000" as scheme "localhost"; this list turns it down, which
    // leaves it to host_like_url.
    const bool kind = ((s == "http" || s == "https") && u->has_host()) || s == "view-source" || s == "chrome-extension";
    if (!kind || !is_allowed_url(*u)) return std::nullopt;
    return u->href();
}

std::optional<std::string> host_like_url(std::string_view text) {
    const std::string_view authority = text.substr(0, text.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = colon == std::string_view::npos ? authority : authority.substr(0, colon);
    // "0" stands in for an absent port so that it passes is_u16_text. A colon with nothing after
    // it gives an empty port and is refused.
    const std::string_view port = colon == std::string_view::npos ? std::string_view("0") : authority.substr(colon + 1);
    const bool local = is_local_host_text(host);
    if (!is_u16_text(port)) return std::nullopt;
    if (host.find('@') != std::string_view::npos) return std::nullopt;
    if (!local && (host.empty() || !is_acceptable_top_label(host))) return std::nullopt;
    const std::string candidate = std::string(local ? "http://" : "https://") + std::string(text);
    auto u = url::Url::parse(candidate);
    if (!u || !is_allowed_url(*u)) return std::nullopt;
    return u->href();
}

}  // namespace

// Returns a reference into the static table, so it stays valid whatever happens to the settings.
const SearchEngine& search_engine(const state::Settings& settings) {
    if (settings.is_object()) {
        const auto it = settings.find("searchEngine");
        if (it != settings.end() && it->is_string()) {
            const auto& id = it->get_ref<const std::string&>();
            for (const auto& e : engines) {
                if (e.id == id) return e;
            }
        }
    }
    return engines[0];
}

std::string search_url(const state::Settings& settings, std::string_view query) {
    const SearchEngine& e = search_engine(settings);
    std::string out = "https://";
    out += e.host;
    out += e.path;
    out.push_back('?');
    out += e.query_key;
    out.push_back('=');
    url::form_urlencode_bytes_append(out, query);
    return out;
}

std::string search_engine_name(const state::Settings& settings) { return std::string(search_engine(settings).name); }

std::string normalize_address_input(const state::Settings& settings, std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed == "about:blank" || trimmed == state::new_tab_page) {
        return std::string(state::new_tab_page);
    }
    // Has to come before the "://" test below, which would send internal addresses to the search
    // engine.
    if (auto page = internal_page_address(trimmed)) return *page;
    if (auto ready = ready_url(trimmed)) return *ready;
    if (contains_white_space(trimmed) || trimmed.find("://") != std::string_view::npos) {
        return search_url(settings, trimmed);
    }
    if (auto host_like = host_like_url(trimmed)) return *host_like;
    return search_url(settings, trimmed);
}

}  // namespace tarnix::address
