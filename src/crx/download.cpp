#include "crx/download.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/sha.h>

#include "url/url.hpp"
#include "util/white_space.hpp"

namespace tarnix::crx {
namespace {

struct Body {
    Bytes bytes;
    std::uint64_t cap;
    bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body->bytes.size() + n > body->cap) {
        body->too_large = true;
        return 0;  // makes curl stop with a write error
    }
    body->bytes.insert(body->bytes.end(), data, data + n);
    return n;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

CrxResult<Bytes> download_crx(std::string_view text, const DownloadOptions& options) {
    auto parsed = url::Url::parse(text);
    if (!parsed) return std::unexpected(std::string(url::message(parsed.error())));
    if (!parsed->has_host() || parsed->host().empty()) return std::unexpected(std::string("no host"));
    // Packages are code we go on to install: never fetched in the clear.
    if (parsed->scheme() != "https") return std::unexpected(std::string("the address is not https"));

    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlFree> curl(initialised ? curl_easy_init() : nullptr);
    if (!curl) return std::unexpected(std::string("session: the HTTP client could not start"));

    // The fragment is never sent.
    const std::string target = parsed->serialize(true);
    Body body{{}, options.max_bytes};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Tarnix");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // No byte for 60 seconds ends the transfer; a slow but moving download goes on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> routes(nullptr, &curl_slist_free_all);
    for (const std::string& route : options.connect_to) routes.reset(curl_slist_append(routes.release(), route.c_str()));
    if (routes) curl_easy_setopt(c, CURLOPT_CONNECT_TO, routes.get());

    const CURLcode rc = curl_easy_perform(c);
    if (body.too_large) return std::unexpected(std::string("the file is too large"));
    if (rc != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::unexpected(fmt::format("the store answered {}", status));
    return std::move(body.bytes);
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
    return expected.size() == actual.size() &&
           std::equal(actual.begin(), actual.end(), expected.begin(), [](char a, char e) {
               return a == (e >= 'A' && e <= 'Z' ? static_cast<char>(e + 32) : e);
           });
}

}  // namespace tarnix::crx
