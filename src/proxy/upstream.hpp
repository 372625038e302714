#pragma once
// Connections to the upstream proxy: plain TCP, and the SOCKS5 client side with a
// username and password.

#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "proxy/stream_io.hpp"
#include "state/proxy_address.hpp"

namespace tarnix::proxy {

using state::ProxyKind;
using state::ProxyLogin;
using state::UpstreamProxy;

// Resolves the host (brackets around an IPv6 literal removed) and tries each
// address in turn; TCP_NODELAY is set on the connected socket. No time limit:
// callers bound it.
asio::awaitable<IoResult<Tcp::socket>> connect_upstream_tcp(std::string host, std::uint16_t port);

// A SOCKS5 address as it travels: the type byte, the address (a domain name with
// its length byte) and the port. Reads the rest of one after its type byte.
asio::awaitable<IoResult<std::string>> read_socks5_bound_address(Tcp::socket& s, std::uint8_t type);

struct Socks5Reply {
    Tcp::socket stream;
    std::string reply;  // version, code, reserved and the bound address, as received
};

// Connects to the upstream, logs in with the upstream's login (an empty one when it
// has none) and asks it to connect to `destination` (SOCKS5 address bytes, passed
// on unchanged). The reply code is the caller's to judge.
asio::awaitable<IoResult<Socks5Reply>> socks5_connect_upstream(const UpstreamProxy& upstream,
                                                              std::string destination);

// The same exchange on a connected stream.
asio::awaitable<IoResult<std::string>> socks5_login_and_connect(Tcp::socket& s, const ProxyLogin& login,
                                                               std::string_view destination);

// Reads the CONNECT reply after the request: its header and bound address.
asio::awaitable<IoResult<std::string>> read_socks5_reply(Tcp::socket& s);

}  // namespace tarnix::proxy
