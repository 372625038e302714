/*
 * Turns what a user typed, or a stored record, into one checked endpoint. Every route ends in
 * parse_url_form, which leaves the splitting to the URL parser and then checks scheme, trailing
 * parts, host and port before building the result. The four-part text and the record are first
 * rewritten as a URL, and their login is set afterwards from the raw pieces, so percent escapes
 * are decoded only in a login written inside a URL.
 */
#include "state/proxy_address.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "url/percent_encode.hpp"
#include "util/white_space.hpp"

namespace tarnix::state {
namespace {

struct SchemeRow {
    std::string_view scheme;
    ProxyKind kind;
    std::uint16_t default_port;
};

// The port is used when the address names none. Two rows may share a kind, so socks5h cannot be
// told from socks5 in the result.
constexpr std::array<SchemeRow, 6> schemes = {{
    {"http", ProxyKind::Http, 80},
    {"https", ProxyKind::Https, 443},
    {"socks5", ProxyKind::Socks5, 1080},
    {"socks5h", ProxyKind::Socks5, 1080},
    {"socks4", ProxyKind::Socks4, 1080},
    {"socks4a", ProxyKind::Socks4, 1080},
}};

AppError refusal(std::string_view reason) { return AppError::invalid(fmt::format("Proxy address: {}", reason)); }

// N colons give N + 1 pieces, empty ones included, so even empty text yields one piece and
// pieces[0] can be read. The pieces are views into the text behind s and must not outlive it.
std::vector<std::string_view> split_colons(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = s.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, colon - start));
        start = colon + 1;
    }
}

[[nodiscard]] Result<UpstreamProxy> parse_url_form(std::string_view trimmed) {
    const std::string text =
        trimmed.find("://") != std::string_view::npos ? std::string(trimmed) : "http://" + std::string(trimmed);
    auto parsed = url::Url::parse(text);
    if (!parsed) return std::unexpected(refusal("use http://host:port or socks5://host:port"));
    const url::Url& u = *parsed;

    const SchemeRow* row = nullptr;
    for (const auto& r : schemes) {
        if (r.scheme == u.scheme()) row = &r;
    }
    if (!row) {
        return std::unexpected(
            refusal(fmt::format("\"{}\" is not supported, use http, https, socks4 or socks5", u.scheme())));
    }
    if ((u.path() != "" && u.path() != "/") || u.query() || u.fragment()) {
        return std::unexpected(refusal("remove everything after the port"));
    }
    if (!u.has_host() || u.host().empty()) return std::unexpected(refusal("the host is missing"));
    for (char c : u.host()) {
        if (!is_valid_proxy_host_char(c)) return std::unexpected(refusal("the host is not valid"));
    }
    if (u.port() == 0) return std::unexpected(refusal("the port is not valid"));

    UpstreamProxy proxy;
    proxy.host = std::string(u.host());
    proxy.port = u.port().value_or(row->default_port);
    proxy.kind = row->kind;
    // A password without a user name is dropped.
    if (!u.username().empty()) {
        auto [user, password] = decode_proxy_credentials(u);
        proxy.login = ProxyLogin{std::move(user), std::move(password)};
    }
    return proxy;
}

}  // namespace

bool is_valid_proxy_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '[' || c == ']' || c == ':';
}

std::string percent_decode(std::string_view text) {
    std::string bytes = url::percent_decode(text);
    if (url::is_valid_utf8(bytes)) return bytes;
    return url::to_valid_utf8(bytes);
}

std::pair<std::string, std::string> decode_proxy_credentials(const url::Url& u) {
    return {percent_decode(u.username()), percent_decode(u.password())};
}

Result<UpstreamProxy> parse_proxy_address(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    const auto pieces = split_colons(trimmed);
    if (pieces.size() == 4 && !pieces[0].empty() && trimmed.find("://") == std::string_view::npos &&
        pieces[0].find('@') == std::string_view::npos && pieces[0].front() != '[') {
        // The rebuilt text goes through the first step again: it is trimmed.
        const std::string rebuilt = fmt::format("http://{}:{}", pieces[0], pieces[1]);
        auto inner = parse_url_form(trim_white_space(rebuilt));
        if (!inner) return inner;
        inner->login = ProxyLogin{std::string(pieces[2]), std::string(pieces[3])};
        return inner;
    }
    return parse_url_form(trimmed);
}

Result<UpstreamProxy> proxy_server_url(const ProxyConfig& config) {
    const std::string_view protocol = config.protocol.empty() ? std::string_view("http") : config.protocol;
    auto proxy = parse_proxy_address(fmt::format("{}://{}:{}", protocol, trim_white_space(config.host), config.port));
    if (!proxy) return proxy;
    // The record's login replaces whatever the host text may have carried, and it is used as
    // stored, without percent decoding.
    if (config.username.empty()) {
        proxy->login.reset();
    } else {
        proxy->login = ProxyLogin{config.username, config.password};
    }
    return proxy;
}

}  // namespace tarnix::state
