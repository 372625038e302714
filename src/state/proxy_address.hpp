#pragma once
// Proxy addresses as the user writes them, turned into the upstream endpoint
// that pages and the local forwarding proxy use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "state/proxy_records.hpp"
#include "url/url.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// The upstream proxy's protocol; "socks5h" and "socks4a" map to the plain kinds.
enum class ProxyKind : std::uint8_t { Http, Socks5, Socks4, Https };

struct ProxyLogin {
    std::string username;
    std::string password;

    bool operator==(const ProxyLogin&) const = default;
};

struct UpstreamProxy {
    std::string host;  // IPv6 in brackets
    std::uint16_t port = 0;  // never 0
    ProxyKind kind = ProxyKind::Http;
    std::optional<ProxyLogin> login;

    bool operator==(const UpstreamProxy&) const = default;
};

// ASCII letters and digits, "-", ".", "_", "[", "]" and ":".
bool is_valid_proxy_host_char(char c);

// A URL ("socks5://user:pw@host:1080"), the same without a scheme (HTTP), or
// "host:port:user:password" (HTTP with that login). Refusals are `Invalid`
// "Proxy address: {reason}".
[[nodiscard]] Result<UpstreamProxy> parse_proxy_address(std::string_view text);

// Percent escapes decoded; bytes that are not UTF-8 become U+FFFD. Never fails.
std::string percent_decode(std::string_view text);

// The URL's user name and password, each percent-decoded.
std::pair<std::string, std::string> decode_proxy_credentials(const url::Url& url);

// "{protocol}://{host}:{port}" of the record ("http" for an empty protocol,
// the host trimmed) parsed as above, with the record's own login in place of
// the parsed one (none when its user name is empty).
[[nodiscard]] Result<UpstreamProxy> proxy_server_url(const ProxyConfig& config);

}  // namespace tarnix::state
