#pragma once
// The proxy check's probe and the egress look-up: one plain HTTP request through a
// proxy (or straight) to an IP-geolocation JSON service, and the reading of its answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "proxy/stream_io.hpp"
#include "proxy/upstream.hpp"
#include "util/app_error.hpp"

namespace tarnix::proxy {

// Where the geolocation service answers (plain HTTP).
struct LookupService {
    std::string host;
    std::uint16_t port = 80;
};

inline constexpr std::string_view kLookupPath =
    "/json/?fields=status,message,query,timezone,country,countryCode,regionName,city,isp";

// The most of an answer that is read; a service that sends more is refused.
inline constexpr std::size_t kMaxLookupAnswer = 65536;

struct ProbeOptions {
    std::chrono::steady_clock::duration limit = std::chrono::seconds(20);
    std::size_t max_answer = kMaxLookupAnswer;
};

// "Proxy-Authorization: Basic {}\r\n" for a login; empty without one.
std::string proxy_basic_credentials(const std::optional<ProxyLogin>& login);

// Sends one GET for `path` to the service through `proxy` (none: straight) and
// returns every byte until the service closed the connection. No time limit of its own.
asio::awaitable<IoResult<std::string>> probe_proxy(std::optional<UpstreamProxy> proxy, LookupService service,
                                                  std::string path, std::size_t max_answer = kMaxLookupAnswer);

// The answer's JSON object when its status line says 200 and its `status` is
// "success"; `Network` for every other answer ("the proxy rejected the username or
// password" for 407, "unexpected answer: {first line}"), `Json` for a body that is no JSON.
[[nodiscard]] Result<nlohmann::json> read_lookup_answer(std::string_view bytes);

// The probe within its limit ("timed out") and the reading of its answer; any
// failure of the exchange is `Network` with its text.
asio::awaitable<Result<nlohmann::json>> lookup_egress(std::optional<UpstreamProxy> proxy, LookupService service,
                                                     ProbeOptions options = {});

}  // namespace tarnix::proxy
