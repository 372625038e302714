#include "proxy/sockets.hpp"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarnix::proxy {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

template <class Socket>
std::error_code open_close_on_exec(Socket& s, const Tcp& protocol) {
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0) return last_error();
    std::error_code ec;
    s.assign(protocol, fd, ec);
    if (ec) ::close(fd);
    return ec;
}

}  // namespace

std::error_code open_listener(Tcp::acceptor& acceptor, const Tcp::endpoint& local) {
    if (auto ec = open_close_on_exec(acceptor, local.protocol())) return ec;
    std::error_code ec;
    acceptor.bind(local, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // accept4 below must never block the thread it runs on.
    if (!ec) acceptor.native_non_blocking(true, ec);
    return ec;
}

asio::awaitable<std::error_code> accept_client(Tcp::acceptor& acceptor, Tcp::socket& client, Tcp::endpoint& peer) {
    for (;;) {
        // Tried before waiting: readiness is reported once for all the clients waiting.
        socklen_t length = static_cast<socklen_t>(peer.capacity());
        const int fd = ::accept4(acceptor.native_handle(), peer.data(), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            peer.resize(length);
            std::error_code ec;
            client.assign(peer.protocol(), fd, ec);
            if (ec) ::close(fd);
            co_return ec;
        }
        if (errno == ECONNABORTED || errno == EINTR) continue;  // the client left before we got to it
        if (errno != EAGAIN && errno != EWOULDBLOCK) co_return last_error();
        std::error_code ec;
        co_await acceptor.async_wait(Tcp::acceptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return ec;
    }
}

std::size_t open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

asio::awaitable<std::error_code> connect_socket(Tcp::socket& s, const Tcp::endpoint& to) {
    std::error_code ec;
    s.close(ec);
    if (auto opened = open_close_on_exec(s, to.protocol())) co_return opened;
    // An open socket is connected as it is; asio opens only a closed one.
    co_await s.async_connect(to, asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
}

}  // namespace tarnix::proxy
