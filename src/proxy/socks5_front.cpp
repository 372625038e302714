#include <array>

#include <fmt/format.h>

#include "proxy/front_ends.hpp"
#include "util/log.hpp"

namespace tarnix::proxy {

namespace {

spdlog::logger& proxy_log() { return log::get("tarnix_browser::proxy"); }

constexpr std::string_view kNotSupported("\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 10);
constexpr std::string_view kGeneralFailure("\x05\x01\x00\x01\x00\x00\x00\x00\x00\x00", 10);

// The username/password sub-negotiation with a local client.
asio::awaitable<IoResult<void>> check_local_login(Tcp::socket& client, const ProxyLogin& expected) {
    std::array<std::uint8_t, 2> header{};
    if (auto r = co_await read_exact(client, header.data(), 2); !r) co_return r;
    std::string username(header[1], '\0');
    if (auto r = co_await read_exact(client, username.data(), username.size()); !r) co_return r;
    std::uint8_t length = 0;
    if (auto r = co_await read_exact(client, &length, 1); !r) co_return r;
    std::string password(length, '\0');
    if (auto r = co_await read_exact(client, password.data(), password.size()); !r) co_return r;
    // Both compared in full, so timing tells nothing about which one failed.
    const bool user_ok = same_secret(username, expected.username);
    const bool password_ok = same_secret(password, expected.password);
    if (!user_ok || !password_ok) {
        (void)co_await write_all(client, std::string_view("\x01\x01", 2));
        co_return io_failure("refused a local client without the proxy's credential");
    }
    co_return co_await write_all(client, std::string_view("\x01\x00", 2));
}

}  // namespace

asio::awaitable<IoResult<Tcp::socket>> serve_local_socks5_client(Tcp::socket& client, const ProxySetup& setup,
                                                                 const Admitted& admitted) {
    std::array<std::uint8_t, 2> greeting{};
    if (auto r = co_await read_exact(client, greeting.data(), 2); !r) co_return io_failure(r.error());
    if (greeting[0] != 5) co_return io_failure("not a SOCKS5 client");
    std::string methods(greeting[1], '\0');
    if (auto r = co_await read_exact(client, methods.data(), methods.size()); !r) co_return io_failure(r.error());
    if (setup.local_login) {
        if (methods.find('\x02') == std::string::npos) {
            (void)co_await write_all(client, std::string_view("\x05\xff", 2));
            co_return io_failure("refused a local client without the proxy's credential");
        }
        if (auto w = co_await write_all(client, std::string_view("\x05\x02", 2)); !w) co_return io_failure(w.error());
        if (auto ok = co_await check_local_login(client, *setup.local_login); !ok) co_return io_failure(ok.error());
    } else {
        if (auto w = co_await write_all(client, std::string_view("\x05\x00", 2)); !w) co_return io_failure(w.error());
    }
    admitted();

    std::array<std::uint8_t, 4> request{};
    if (auto r = co_await read_exact(client, request.data(), 4); !r) co_return io_failure(r.error());
    auto destination = co_await read_socks5_bound_address(client, request[3]);
    if (!destination) co_return io_failure(destination.error());
    if (request[1] != 1) {
        if (auto w = co_await write_all(client, kNotSupported); !w) co_return io_failure(w.error());
        co_return io_failure("only SOCKS5 CONNECT is supported");
    }

    auto upstream = co_await socks5_connect_upstream(setup.upstream, std::move(*destination));
    if (!upstream) {
        proxy_log().warn("SOCKS5 proxy: {}", upstream.error());
        if (auto w = co_await write_all(client, kGeneralFailure); !w) co_return io_failure(w.error());
        co_return io_failure(upstream.error());
    }
    if (auto w = co_await write_all(client, upstream->reply); !w) co_return io_failure(w.error());
    const auto code = static_cast<std::uint8_t>(upstream->reply.size() > 1 ? upstream->reply[1] : 1);
    if (code != 0) co_return io_failure(fmt::format("the proxy refused the connection (code {})", code));
    co_return std::move(upstream->stream);
}

}  // namespace tarnix::proxy
