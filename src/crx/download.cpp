/*
 * Fetches a resource over https into memory, and compares bytes with an expected SHA-256 in hex.
 * The two functions share no state: checking a download against a digest is a separate call for
 * the caller to make.
 */
#include "crx/download.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "url/url.hpp"
#include "util/http_get.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::crx {

CrxResult<Bytes> download_crx(std::string_view text, const DownloadOptions& options) {
    auto parsed = url::Url::parse(text);
    if (!parsed) return std::unexpected(std::string(url::message(parsed.error())));
    if (!parsed->has_host() || parsed->host().empty()) return std::unexpected(std::string("no host"));
    // Packages are code we go on to install: never fetched in the clear.
    if (parsed->scheme() != "https") return std::unexpected(std::string("the address is not https"));

    Bytes bytes;
    util::HttpGet get;
    // The fragment is never sent.
    get.url = parsed->serialize(true);
    get.ca_file = options.ca_file;
    get.max_bytes = options.max_bytes;
    get.connect_to = options.connect_to;
    // No byte for 60 seconds ends the transfer; a slow but moving download goes on.
    get.timeouts = {15000, 0, 60};
    get.on_chunk = [&](std::string_view chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
    };
    auto got = TRY(util::http_get(get));
    // Looked at once the transfer is over; a body that came with another status is dropped with
    // `bytes`.
    if (got.head.status != 200) return std::unexpected(fmt::format("the store answered {}", got.head.status));
    return bytes;
}

bool sha256_hex_matches(ByteView bytes, std::string_view expected) {
    std::uint8_t digest[32];
    SHA256(bytes.data(), bytes.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string actual;
    for (std::uint8_t b : digest) {
        actual += hex[b >> 4];
        actual += hex[b & 15];
    }
    expected = trim_white_space(expected);
    // The lengths go first, as std::equal reads 64 characters from `expected` whatever its size.
    // Just that side is folded ('A' is 65, plus 32 is 'a'), since `actual` is built in lower case.
    return expected.size() == actual.size() &&
           std::equal(actual.begin(), actual.end(), expected.begin(), [](char a, char e) {
               return a == (e >= 'A' && e <= 'Z' ? static_cast<char>(e + 32) : e);
           });
}

}  // namespace tarnix::crx
