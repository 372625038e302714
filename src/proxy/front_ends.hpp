#pragma once
// The pieces of one local proxy connection: the two front ends and the byte relay.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "proxy/local_proxy.hpp"
#include "proxy/stream_io.hpp"

namespace tarnix::proxy {

// What every connection of one local proxy reads; never changed once running.
struct ProxySetup {
    UpstreamProxy upstream;
    ProxyLimits limits;
    std::optional<ProxyLogin> local_login;
    std::string upstream_credentials;  // "Basic …" of the upstream's login
    std::string local_credentials;     // "Basic …" the local clients must send; empty: none
};

// Called once a client has shown the local credential (at once when none is set).
using Admitted = std::function<void()>;

// How relayed bytes travel: through a pipe inside the system (falling back to
// copying where the system refuses), or copied through a buffer of ours.
enum class CopyMode { Splice, ThroughBuffer };

// Copies bytes both ways until both directions ended. When one direction reaches
// its end, the other side's sending half is shut down; an error ends both.
asio::awaitable<void> relay_both_ways(Tcp::socket& a, Tcp::socket& b, CopyMode mode = CopyMode::Splice);

// Copies `from` to `to` until `from` ends; a read error ends it as well.
asio::awaitable<IoResult<void>> copy_until_end(Tcp::socket& from, Tcp::socket& to);

// The HTTP front end on an accepted, checked client connection.
asio::awaitable<IoResult<void>> serve_http_front_end(Tcp::socket& client, const ProxySetup& setup,
                                                     const Admitted& admitted);

// The SOCKS5 server side: answers the client's greeting and request and opens the
// upstream connection; returns it ready for the relay.
asio::awaitable<IoResult<Tcp::socket>> serve_local_socks5_client(Tcp::socket& client, const ProxySetup& setup,
                                                                 const Admitted& admitted);

// Answers 502 with "Tarnix Browser: {message}" and shuts the sending half down.
asio::awaitable<IoResult<void>> write_bad_gateway(Tcp::socket& client, std::string_view message);

// Compares without an early exit, so timing tells nothing about the secret.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace tarnix::proxy
