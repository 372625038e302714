#include "proxy/upstream.hpp"

#include <array>

#include "proxy/sockets.hpp"

namespace tarnix::proxy {

asio::awaitable<IoResult<Tcp::socket>> connect_upstream_tcp(std::string host, std::uint16_t port) {
    std::string_view name = host;
    while (name.starts_with('[')) name.remove_prefix(1);
    while (name.ends_with(']')) name.remove_suffix(1);
    auto executor = co_await asio::this_coro::executor;
    Tcp::socket s(executor);
    std::error_code ec;
    // An address needs no resolver (whose look-ups run on a thread of their own).
    const auto literal = asio::ip::make_address(std::string(name), ec);
    if (!ec) {
        ec = co_await connect_socket(s, Tcp::endpoint(literal, port));
    } else {
        Tcp::resolver resolver(executor);
        auto found = co_await resolver.async_resolve(std::string(name), std::to_string(port),
                                                     asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return io_failure(ec);
        ec = asio::error::host_not_found;
        for (const auto& entry : found) {
            ec = co_await connect_socket(s, entry.endpoint());
            if (!ec || ec == asio::error::operation_aborted) break;
        }
    }
    if (ec) co_return io_failure(ec);
    s.set_option(Tcp::no_delay(true), ec);
    if (ec) co_return io_failure(ec);
    co_return std::move(s);
}

asio::awaitable<IoResult<std::string>> read_socks5_bound_address(Tcp::socket& s, std::uint8_t type) {
    std::string out(1, static_cast<char>(type));
    std::size_t more = 0;
    if (type == 1) {
        more = 6;
    } else if (type == 4) {
        more = 18;
    } else if (type == 3) {
        std::uint8_t length = 0;
        if (auto r = co_await read_exact(s, &length, 1); !r) co_return io_failure(r.error());
        out.push_back(static_cast<char>(length));
        more = std::size_t{length} + 2;
    } else {
        co_return io_failure("unknown SOCKS5 address type");
    }
    const std::size_t at = out.size();
    out.resize(at + more);
    if (auto r = co_await read_exact(s, out.data() + at, more); !r) co_return io_failure(r.error());
    co_return out;
}

asio::awaitable<IoResult<std::string>> read_socks5_reply(Tcp::socket& s) {
    std::array<char, 4> header{};
    if (auto r = co_await read_exact(s, header.data(), header.size()); !r) co_return io_failure(r.error());
    auto address = co_await read_socks5_bound_address(s, static_cast<std::uint8_t>(header[3]));
    if (!address) co_return io_failure(address.error());
    co_return std::string(header.data(), 3) + *address;
}

asio::awaitable<IoResult<std::string>> socks5_login_and_connect(Tcp::socket& s, const ProxyLogin& login,
                                                               std::string_view destination) {
    if (auto r = co_await write_all(s, std::string_view("\x05\x01\x02", 3)); !r) co_return io_failure(r.error());
    std::array<std::uint8_t, 2> choice{};
    if (auto r = co_await read_exact(s, choice.data(), 2); !r) co_return io_failure(r.error());
    if (choice[0] != 5 || choice[1] != 2) co_return io_failure("the proxy does not accept a username and password");

    // Lengths were checked when the login was accepted; a longer one cannot be sent.
    if (login.username.size() > 255 || login.password.size() > 255) {
        co_return io_failure("SOCKS5 usernames and passwords can be at most 255 bytes");
    }
    std::string auth(1, '\x01');
    auth.push_back(static_cast<char>(login.username.size()));
    auth += login.username;
    auth.push_back(static_cast<char>(login.password.size()));
    auth += login.password;
    if (auto r = co_await write_all(s, auth); !r) co_return io_failure(r.error());
    std::array<std::uint8_t, 2> status{};
    if (auto r = co_await read_exact(s, status.data(), 2); !r) co_return io_failure(r.error());
    if (status[1] != 0) co_return io_failure("the proxy rejected the username or password");

    std::string request("\x05\x01\x00", 3);
    request += destination;
    if (auto r = co_await write_all(s, request); !r) co_return io_failure(r.error());
    auto reply = co_await read_socks5_reply(s);
    co_return reply;
}

asio::awaitable<IoResult<Socks5Reply>> socks5_connect_upstream(const UpstreamProxy& upstream,
                                                              std::string destination) {
    auto s = co_await connect_upstream_tcp(upstream.host, upstream.port);
    if (!s) co_return io_failure(s.error());
    const ProxyLogin login = upstream.login.value_or(ProxyLogin{});
    auto reply = co_await socks5_login_and_connect(*s, login, destination);
    if (!reply) co_return io_failure(reply.error());
    co_return Socks5Reply{std::move(*s), std::move(*reply)};
}

}  // namespace tarnix::proxy
