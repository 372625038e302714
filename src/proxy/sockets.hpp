#pragma once
// Sockets opened close-on-exec from their first moment. Web processes are started
// by another thread at any time, and asio neither opens nor accepts with the flag,
// so a socket made by asio could land in a page's process: the listener, or the
// authenticated tunnel to the upstream.

#include <cstddef>
#include <system_error>

#include <asio/awaitable.hpp>

#include "proxy/stream_io.hpp"

namespace tarnix::proxy {

// Opens `acceptor` close-on-exec, bound to `local` and listening.
std::error_code open_listener(Tcp::acceptor& acceptor, const Tcp::endpoint& local);

// Accepts the next client into `client` (closed before) close-on-exec, with its peer.
asio::awaitable<std::error_code> accept_client(Tcp::acceptor& acceptor, Tcp::socket& client, Tcp::endpoint& peer);

// The process's soft limit of open descriptors; SIZE_MAX when there is none.
std::size_t open_file_limit();

// Connects `s` (closed before) to `to` on a socket opened close-on-exec.
asio::awaitable<std::error_code> connect_socket(Tcp::socket& s, const Tcp::endpoint& to);

}  // namespace tarnix::proxy
