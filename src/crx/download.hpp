#pragma once
// One blocking HTTPS GET of a Web Store resource (an update answer or a package),
// with the system's proxy settings, redirects followed (https only) and a size cap.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "crx/crx_format.hpp"

namespace tarnix::crx {

inline constexpr std::uint64_t max_download_bytes = 268435456;  // 256 MiB

struct DownloadOptions {
    std::string ca_file;  // a CA bundle to trust instead of the system's; empty: the system's
    std::uint64_t max_bytes = max_download_bytes;
    // "host:port:connect-host:connect-port" routes, as curl's CONNECT_TO takes them;
    // the name and certificate checks stay those of the address. Empty: none.
    std::vector<std::string> connect_to;
};

// The body, or an error text. Blocking: run it off the asynchronous runtime.
[[nodiscard]] CrxResult<Bytes> download_crx(std::string_view url, const DownloadOptions& options = {});

// The SHA-256 of the bytes against a hex digest (case and surrounding white space ignored).
bool sha256_hex_matches(ByteView bytes, std::string_view expected);

}  // namespace tarnix::crx
