#include <array>

#include "proxy/front_ends.hpp"

namespace tarnix::proxy {

namespace {

// Bytes per direction and read: large enough that the per-read cost of a
// coroutine resuming on the worker pool stays small beside the copying.
constexpr std::size_t kRelayBuffer = 65536;

enum class End { Finished, Failed };

asio::awaitable<End> pump(Tcp::socket& from, Tcp::socket& to) {
    std::array<char, kRelayBuffer> buffer;
    for (;;) {
        std::error_code ec;
        std::size_t n = co_await from.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::eof) {
            (void)shutdown_send(to);
            co_return End::Finished;
        }
        if (ec) co_return End::Failed;
        co_await asio::async_write(to, asio::buffer(buffer.data(), n), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return End::Failed;
    }
}

// One direction; a failure closes both sockets so that the other direction ends too.
asio::awaitable<void> pump_or_close(Tcp::socket& from, Tcp::socket& to) {
    if (co_await pump(from, to) == End::Failed) {
        std::error_code ignored;
        from.close(ignored);
        to.close(ignored);
    }
}

}  // namespace

asio::awaitable<void> relay_both_ways(Tcp::socket& a, Tcp::socket& b) {
    using namespace asio::experimental::awaitable_operators;
    co_await (pump_or_close(a, b) && pump_or_close(b, a));
}

asio::awaitable<IoResult<void>> copy_until_end(Tcp::socket& from, Tcp::socket& to) {
    std::array<char, kRelayBuffer> buffer;
    for (;;) {
        std::error_code ec;
        std::size_t n = co_await from.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::eof) co_return IoResult<void>{};
        if (ec) co_return io_failure(ec);
        if (auto w = co_await write_all(to, std::string_view(buffer.data(), n)); !w) co_return w;
    }
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace tarnix::proxy
