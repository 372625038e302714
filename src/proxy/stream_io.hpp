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

// Reads exactly `n` bytes.
inline asio::awaitable<IoResult<void>> read_exact(Tcp::socket& s, void* into, std::size_t n) {
    std::error_code ec;
    co_await asio::async_read(s, asio::buffer(into, n), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return io_failure(ec);
    co_return IoResult<void>{};
}

inline asio::awaitable<IoResult<void>> write_all(Tcp::socket& s, std::string_view bytes) {
    std::error_code ec;
    co_await asio::async_write(s, asio::buffer(bytes.data(), bytes.size()),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return io_failure(ec);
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
    auto raced = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    if (raced.index() == 1) co_return io_failure(kTimedOut);
    co_return std::move(std::get<0>(raced));
}

}  // namespace tarnix::proxy
