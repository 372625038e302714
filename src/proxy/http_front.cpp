#include <algorithm>

#include <fmt/format.h>

#include "proxy/front_ends.hpp"
#include "proxy/http_head.hpp"
#include "util/log.hpp"

namespace tarnix::proxy {

namespace {

spdlog::logger& proxy_log() { return log::get("tarnix_browser::proxy"); }

constexpr std::string_view kConnect = "CONNECT ";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The request target of a head: the text between the first two spaces.
std::string_view request_target(std::string_view head) {
    std::size_t first = head.find(' ');
    if (first == std::string_view::npos) return {};
    std::size_t second = head.find_first_of(" \r\n", first + 1);
    return head.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// A forwarded request names its server: "http://host/…" (absolute form). A page that
// reaches this port by a rebound name sends "/…" and must not be served.
bool is_absolute_form(std::string_view target) {
    return starts_with_ignoring_case(target, "http://") || starts_with_ignoring_case(target, "ws://");
}

constexpr std::string_view kLoginRequired =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"Tarnix Browser\"\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n\r\n";

// A request to switch protocols (a WebSocket): `Upgrade` named in its `Connection`.
bool asks_upgrade(std::string_view head) {
    if (header_value(head, "upgrade").empty()) return false;
    std::string connection(header_value(head, "connection"));
    for (char& c : connection) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return connection.find("upgrade") != std::string::npos;
}

// How a request goes on once its answer head is relayed.
enum class Exchange { Plain, Tunnel, Upgrade };

struct Forwarded {
    bool tunnel = false;
};

// Copies the rest of the request body while the answer is awaited; its end or
// failure does not matter, so it then waits to be abandoned.
asio::awaitable<IoResult<void>> upload_body(Tcp::socket& client, Tcp::socket& upstream) {
    (void)co_await copy_until_end(client, upstream);
    asio::steady_timer idle(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    std::error_code ec;
    co_await idle.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_return IoResult<void>{};
}

asio::awaitable<IoResult<Forwarded>> relay_answer(Tcp::socket& client, Tcp::socket& upstream, Exchange exchange,
                                                  const ProxyLimits& limits) {
    const bool tunnel = exchange == Exchange::Tunnel;
    const auto limit = tunnel ? limits.tunnel_answer : limits.answer;
    std::string buffer;
    for (;;) {
        auto read = co_await within(limit, read_request_head(upstream, std::move(buffer)));
        if (!read) {
            const std::string message = fmt::format("no answer from the proxy ({})", read.error());
            auto sent = co_await write_bad_gateway(client, message);
            if (!sent) co_return io_failure(sent.error());
            co_return Forwarded{};
        }
        const std::uint16_t status = parse_status_code(read->head);
        // Before a tunnel opens only the proxy can answer, and some proxies refuse a
        // login with 401 instead of 407.
        if (status == 407 || (tunnel && status == 401)) {
            auto sent = co_await write_bad_gateway(client, "the proxy rejected the username or password");
            if (!sent) co_return io_failure(sent.error());
            co_return Forwarded{};
        }
        if (tunnel) {
            if (auto w = co_await write_all(client, read->head + read->rest); !w) co_return io_failure(w.error());
            co_return Forwarded{status >= 200 && status <= 299};
        }
        // The protocol switched: from here on the connection is the client's and the server's.
        if (exchange == Exchange::Upgrade && status == 101) {
            if (auto w = co_await write_all(client, read->head + read->rest); !w) co_return io_failure(w.error());
            co_return Forwarded{true};
        }
        if (status >= 100 && status <= 199) {
            if (auto w = co_await write_all(client, read->head); !w) co_return io_failure(w.error());
            buffer = std::move(read->rest);
            continue;
        }
        std::string head = rewrite_head_for_upstream(read->head, "Connection: close\r\n");
        if (auto w = co_await write_all(client, head + read->rest); !w) co_return io_failure(w.error());
        if (auto c = co_await copy_until_end(upstream, client); !c) co_return io_failure(c.error());
        if (auto s = shutdown_send(client); !s) co_return io_failure(s.error());
        co_return Forwarded{};
    }
}

asio::awaitable<IoResult<Forwarded>> forward_http_proxy_request(Tcp::socket& client, Tcp::socket& upstream,
                                                                Exchange exchange, const ProxyLimits& limits) {
    // Neither sends a body before its answer: what the client sends next belongs to the tunnel.
    if (exchange != Exchange::Plain) co_return co_await relay_answer(client, upstream, exchange, limits);
    using namespace asio::experimental::awaitable_operators;
    auto raced = co_await (relay_answer(client, upstream, exchange, limits) || upload_body(client, upstream));
    if (raced.index() == 0) co_return std::move(std::get<0>(raced));
    co_return Forwarded{};  // not reached: the upload never ends first
}

}  // namespace

asio::awaitable<IoResult<void>> write_bad_gateway(Tcp::socket& client, std::string_view message) {
    proxy_log().warn("proxy: {}", message);
    std::string body = fmt::format("Tarnix Browser: {}\n", message);
    std::string answer = fmt::format(
        "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        body.size(), body);
    if (auto w = co_await write_all(client, answer); !w) co_return w;
    co_return shutdown_send(client);
}

asio::awaitable<IoResult<void>> serve_http_front_end(Tcp::socket& client, const ProxySetup& setup,
                                                     const Admitted& admitted) {
    const auto head_limit = setup.local_credentials.empty() ? setup.limits.request_head
                                                            : std::min(setup.limits.request_head, setup.limits.admission);
    auto read = co_await within(head_limit, read_request_head(client, std::string()));
    if (!read) co_return io_failure(read.error());
    const bool tunnel = read->head.starts_with(kConnect);
    if (!tunnel && !is_absolute_form(request_target(read->head))) co_return io_failure("refused an origin-form request");
    if (!setup.local_credentials.empty() &&
        !same_secret(header_value(read->head, "proxy-authorization"), setup.local_credentials)) {
        // The engine answers the challenge with this proxy's credential; anyone else has none.
        if (auto w = co_await write_all(client, kLoginRequired); !w) co_return w;
        (void)shutdown_send(client);
        co_return io_failure("refused a local client without the proxy's credential");
    }
    admitted();

    const Exchange exchange = tunnel ? Exchange::Tunnel : asks_upgrade(read->head) ? Exchange::Upgrade : Exchange::Plain;
    const char* connection = exchange == Exchange::Plain ? "close" : "keep-alive";
    std::string extra = fmt::format("Proxy-Authorization: {}\r\nProxy-Connection: {}\r\nConnection: {}\r\n",
                                    setup.upstream_credentials, connection,
                                    exchange == Exchange::Upgrade ? "Upgrade" : connection);
    std::string head = rewrite_head_for_upstream(read->head, extra);

    auto upstream = co_await within(setup.limits.connect,
                                    connect_upstream_tcp(setup.upstream.host, setup.upstream.port));
    if (!upstream) {
        const std::string message = fmt::format("could not reach the proxy ({})", upstream.error());
        auto sent = co_await write_bad_gateway(client, message);
        if (!sent) co_return sent;
        co_return IoResult<void>{};
    }
    if (auto w = co_await write_all(*upstream, head + read->rest); !w) co_return w;
    auto forwarded = co_await forward_http_proxy_request(client, *upstream, exchange, setup.limits);
    if (!forwarded) co_return io_failure(forwarded.error());
    if (forwarded->tunnel) co_await relay_both_ways(client, *upstream);
    co_return IoResult<void>{};
}

}  // namespace tarnix::proxy
