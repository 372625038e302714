#pragma once
// A workspace's local forwarding proxy: a listener on 127.0.0.1 that takes the
// engine's proxy connections and forwards each to the upstream proxy with its login
// added. An HTTP upstream gets an HTTP proxy front end, a SOCKS5 upstream a SOCKS5 one.
//
// Only loopback peers are served, and a page cannot use it as a web server: plain
// (origin-form) requests are refused. When a local login is set, every client must
// present it (Basic Proxy-Authorization, or the SOCKS5 username/password method).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "proxy/upstream.hpp"
#include "util/app_error.hpp"

namespace tarnix::proxy {

// How long each step may take. Tests shorten them.
struct ProxyLimits {
    std::chrono::steady_clock::duration request_head = std::chrono::seconds(120);
    std::chrono::steady_clock::duration connect = std::chrono::seconds(20);
    std::chrono::steady_clock::duration tunnel_answer = std::chrono::seconds(20);
    std::chrono::steady_clock::duration answer = std::chrono::seconds(120);
    std::chrono::steady_clock::duration socks5_negotiation = std::chrono::seconds(20);
    // With a local login: how long a client may take to send its head, credential
    // included. The engine sends it at once; anyone else is only holding a slot.
    std::chrono::steady_clock::duration admission = std::chrono::seconds(10);
    // Clients that have not shown the credential yet. Beyond these, a new client
    // ends those that have waited longer than the grace, oldest first; a burst of
    // the engine's own connections shows it well within the grace.
    std::size_t waiting_clients = 64;
    std::chrono::steady_clock::duration waiting_grace = std::chrono::seconds(1);
    // Descriptors left to the store, the engine and downloads: a client that would
    // take one of them is closed at once.
    std::size_t descriptor_reserve = 256;
};

struct LocalProxyOptions {
    ProxyLimits limits;
    // What local clients must present; none admits every loopback client.
    std::optional<ProxyLogin> local_login;
};

// A fresh random login for the local clients of one proxy.
ProxyLogin random_local_login();

class LocalProxyServer;

// A running local proxy; `stop` ends its accept task and every connection, and
// returns once all of them are gone.
class RunningProxy {
public:
    std::uint16_t port() const { return port_; }
    asio::awaitable<void> stop() const;

private:
    friend Result<RunningProxy> start_local_proxy(asio::any_io_executor, UpstreamProxy, LocalProxyOptions);
    std::shared_ptr<LocalProxyServer> server_;
    std::uint16_t port_ = 0;
};

// Refuses kinds other than HTTP and SOCKS5 ("Logins are only supported for HTTP and
// SOCKS5 proxies.") and SOCKS5 logins over 255 bytes; binds 127.0.0.1 on a port the
// system picks (a failure is `Io`) and starts accepting on `executor`.
[[nodiscard]] Result<RunningProxy> start_local_proxy(asio::any_io_executor executor, UpstreamProxy upstream,
                                                     LocalProxyOptions options = {});

// "Basic " and the base64 of "{username}:{password}".
std::string basic_credentials(const ProxyLogin& login);

}  // namespace tarnix::proxy
