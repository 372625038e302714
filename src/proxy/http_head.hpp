#pragma once
// HTTP message heads on the proxy path: reading one off a stream, rewriting its
// connection headers for the next hop, and reading a status code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "proxy/stream_io.hpp"

namespace tarnix::proxy {

// The largest head kept in memory while its blank line has not arrived.
inline constexpr std::size_t kMaxHeadBytes = 262144;

struct Head {
    std::string head;  // up to and including the first "\r\n\r\n"
    std::string rest;  // what was read past it
};

// Reads from `s` on top of the bytes in `buffer` until a head is complete. Errors:
// "header too large" once more than `kMaxHeadBytes` are buffered without a blank
// line, "connection closed early" at the end of the stream, or the read error.
asio::awaitable<IoResult<Head>> read_request_head(Tcp::socket& s, std::string buffer);

// The head without its connection headers (Proxy-Authorization, Proxy-Connection,
// Connection and Keep-Alive, in any letter case), with `extra` after the rest.
std::string rewrite_head_for_upstream(std::string_view head, std::string_view extra);

// The three digits after "HTTP/1.1 ", or 0 when the head is shorter or they are no number.
std::uint16_t parse_status_code(std::string_view head);

// The value of the first header named `name` (ASCII case ignored), trimmed; empty when absent.
std::string_view header_value(std::string_view head, std::string_view name);

}  // namespace tarnix::proxy
