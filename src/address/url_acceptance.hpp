#pragma once
// Which addresses content webviews may show, and the small URL helpers on top.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace tarnix::address {

// The host names under which the shell's framework serves its IPC endpoint, the
// shell page's application content and its assets. Our GTK backend serves the
// shell on a scheme of its own, but content must never be shown from these names.
inline constexpr std::array<std::string_view, 3> framework_local_hosts = {
    "ipc.localhost",
    "tarnix.localhost",
    "asset.localhost",
};

bool is_allowed_url(const url::Url& url);
// The navigation filter of every tab webview: the address parses and passes `is_allowed_url`.
bool is_allowed_navigation(std::string_view address);

// The parsed URL when content may show it; "about:blank" is the one about: page.
std::optional<url::Url> parse_allowed_url(std::string_view text);

// Byte prefix "http://" or "https://"; nothing is parsed.
bool is_http_url(std::string_view text);

// The ASCII serialization of an http(s) URL's origin; none for anything else.
std::optional<std::string> web_origin_of(std::string_view text);

// The process-wide known extension ids: append-only, no duplicates.
void register_extension_id(std::string_view id);
bool is_known_extension_url(const url::Url& url);

// The built-in ad-block extension's id, set by whoever loads that extension.
void set_builtin_adblock_id(std::optional<std::string> id);
std::optional<std::string> builtin_adblock_id();

}  // namespace tarnix::address
