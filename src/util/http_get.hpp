#pragma once
// One blocking HTTPS GET through libcurl, with the body handed over chunk by chunk
// as it arrives. Plain http is never fetched, nor followed in a redirect.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::util {

struct HttpTimeouts {
    long connect_ms = 15000;
    long total_ms = 0;           // 0: no limit on the whole transfer
    long low_speed_seconds = 60;  // fewer than one byte a second for this long ends it; 0: never
};

struct HttpHead {
    long status = 0;
    std::string reason;                          // the status line's reason phrase
    std::optional<std::string> content_length;   // the header's raw value
};

struct HttpGet {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string user_agent = "Tarnix";
    std::string ca_file;  // a CA bundle to trust instead of the system's; empty: the system's
    // "host:port:connect-host:connect-port" routes, as curl's CONNECT_TO takes them;
    // the name and certificate checks stay those of the address. Empty: none.
    std::vector<std::string> connect_to;
    HttpTimeouts timeouts;
    std::uint64_t max_bytes = 268435456;
    // Called once the final answer's head is in, before its first chunk; false stops
    // the transfer (the result then is the head with `stopped` set).
    std::function<bool(const HttpHead&)> on_head;
    // Each chunk of the body; false stops the transfer.
    std::function<bool(std::string_view)> on_chunk;
};

struct HttpOutcome {
    HttpHead head;
    bool stopped = false;  // a callback asked to stop
};

// The head of the answer, or the HTTP client's error text. Blocking.
[[nodiscard]] std::expected<HttpOutcome, std::string> http_get(const HttpGet& request);

}  // namespace tarnix::util
