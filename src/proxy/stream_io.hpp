#pragma once
// The small I/O vocabulary of the proxy code: results that carry an error text,
// exact reads and whole writes that never throw, and a deadline for any operation.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace tarnix::proxy {

// A failure of one exchange on a connection, as the text that ends it.
template <class T>
using IoResult = std::expected<T, std::string>;

inline std::unexpected<std::string> io_failure(std::string text) { return std::unexpected(std::move(text)); }
inline std::unexpected<std::string> io_failure(const std::error_code& ec) { return std::unexpected(ec.message()); }

inline constexpr const char* kTimedOut = "timed out";

using Tcp = asio::ip::tcp;

// Sockets here are non-blocking, and each read or write is tried at once: only a
// socket with nothing to give or no room to take is waited on. (An asynchronous
// read that could finish at once still hands its completion to another worker of
// the pool, a thread switch per step.)
inline std::error_code make_non_blocking(Tcp::socket& s) {
    std::error_code ec;
    if (!s.non_blocking()) s.non_blocking(true, ec);
    return ec;
}

// Reads what has arrived, at most `n` bytes, waiting while nothing has. The end of
// the stream is `asio::error::eof`.
inline asio::awaitable<std::size_t> read_some(Tcp::socket& s, void* into, std::size_t n, std::error_code& ec) {
    if ((ec = make_non_blocking(s))) co_return 0;
    for (;;) {
        const std::size_t got = s.read_some(asio::buffer(into, n), ec);
        if (ec != asio::error::would_block) co_return got;
        co_await s.async_wait(Tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return 0;
    }
}

// Reads exactly `n` bytes.
inline asio::awaitable<IoResult<void>> read_exact(Tcp::socket& s, void* into, std::size_t n) {
    auto* at = static_cast<char*>(into);
    while (n > 0) {
        std::error_code ec;
        const std::size_t got = co_await read_some(s, at, n, ec);
        if (ec) co_return io_failure(ec);
        at += got;
        n -= got;
    }
    co_return IoResult<void>{};
}

inline asio::awaitable<IoResult<void>> write_all(Tcp::socket& s, std::string_view bytes) {
    if (auto ec = make_non_blocking(s)) co_return io_failure(ec);
    while (!bytes.empty()) {
        std::error_code ec;
        const std::size_t sent = s.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec == asio::error::would_block) {
            co_await s.async_wait(Tcp::socket::wait_write, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) co_return io_failure(ec);
        bytes.remove_prefix(sent);
    }
    co_return IoResult<void>{};
}

// Shuts the sending half down; a socket that is no longer connected counts as done.
inline IoResult<void> shutdown_send(Tcp::socket& s) {
    std::error_code ec;
    s.shutdown(Tcp::socket::shutdown_send, ec);
    if (ec && ec != asio::error::not_connected) return io_failure(ec);
    return {};
}

// Runs `op` against a deadline; on expiry `op` is cancelled and the result is "timed out".
template <class T>
asio::awaitable<IoResult<T>> within(std::chrono::steady_clock::duration limit, asio::awaitable<IoResult<T>> op) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // The timer's cancellation, when `op` wins, comes back as a value: thrown, it
    // would cost an exception per step of every connection.
    std::error_code timer_end;
    auto raced = co_await (std::move(op) || timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_end)));
    if (raced.index() == 1) co_return io_failure(timer_end ? timer_end.message() : kTimedOut);
    co_return std::move(std::get<0>(raced));
}

}  // namespace tarnix::proxy
