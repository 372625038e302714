/*
 * Runs a GET on a fresh curl handle and turns curl's callbacks into the caller's on_head and
 * on_chunk. Header lines fill a head that is reported once, just before the first body chunk, or
 * after the transfer if no body came. A Transfer on the stack carries this state between the
 * callbacks and http_get. When a callback ends the transfer, it records the reason there first,
 * because curl itself reports only a write error.
 */
#include "util/http_get.hpp"

#include <sys/socket.h>

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

namespace tarnix::util {
namespace {

// State of one http_get call, reached by the callbacks through curl's user pointer. It only refers
// to the request, which outlives it because the call blocks.
struct Transfer {
    const HttpGet& request;
    CURL* curl;
    HttpHead head;
    bool head_told = false;
    bool stopped = false;
    bool too_large = false;
    std::uint64_t received = 0;
};

// Close-on-exec from the start: web processes may be started while a transfer runs.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Also strips the CR and LF that curl leaves at the end of each header line.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Header names ignore case, and HTTP/2 sends them in lower case. The casts matter because tolower
// is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Curl calls this once per header line. Returning anything but the full length would abort the
// transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // Each answer of a redirect chain starts a new head.
        t->head = {};
        // The reason follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found". A
        // status line without a second space leaves it empty.
        auto sp = line.find(' ');
        auto sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
        if (sp2 != std::string_view::npos) t->head.reason = std::string(trim(line.substr(sp2 + 1)));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        if (iequals(trim(line.substr(0, colon)), "Content-Length"))
            t->head.content_length = std::string(trim(line.substr(colon + 1)));
    }
    return n;
}

// Reports the head at most once; the flag is set before the callback runs. False means the caller
// refused it, with stopped already set. The status comes from curl, not from the parsed line.
bool tell_head(Transfer& t) {
    if (t.head_told) return true;
    t.head_told = true;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.head.status);
    if (t.request.on_head && !t.request.on_head(t.head)) {
        t.stopped = true;
        return false;
    }
    return true;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!tell_head(*t)) return 0;  // a write error makes curl stop
    // Checked before the chunk is handed on, so on_chunk never sees bytes past the cap. With a cap
    // of 100 and 90 received, a chunk of 11 is refused whole, while one of 10 still passes.
    if (t->received + n > t->request.max_bytes) {
        t->too_large = true;
        return 0;
    }
    t->received += n;
    if (t->request.on_chunk && !t->request.on_chunk(std::string_view(data, n))) {
        t->stopped = true;
        return 0;
    }
    return n;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Appends each text to the list; false when curl is out of memory.
bool append_all(std::unique_ptr<curl_slist, ListFree>& list, const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        // Curl returns the head of the grown list, normally the same pointer the owner already
        // holds. The owner must therefore let go before the reset, or it would free the list it is
        // about to keep. On failure the old list stays owned.
        curl_slist* grown = curl_slist_append(list.get(), text.c_str());
        if (!grown) return false;
        (void)list.release();
        list.reset(grown);
    }
    return true;
}

}  // namespace

std::expected<HttpOutcome, std::string> http_get(const HttpGet& request) {
    // Global set-up runs once, on the first call, and its result is remembered: if it fails, every
    // later call fails too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlFree> curl(initialised ? curl_easy_init() : nullptr);
    if (!curl) return std::unexpected(std::string("the HTTP client could not start"));
    CURL* c = curl.get();

    // Curl stores only pointers to these lists, so they must live until the transfer has ended.
    std::unique_ptr<curl_slist, ListFree> headers, routes;
    if (!append_all(headers, request.headers) || !append_all(routes, request.connect_to))
        return std::unexpected(std::string("the HTTP client is out of memory"));

    Transfer t{request, c, {}};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeouts.connect_ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeouts.total_ms);
    if (request.timeouts.low_speed_seconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.timeouts.low_speed_seconds);
    }
    // Keeps curl from using signals for timeouts, which would be unsafe in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    if (routes) curl_easy_setopt(c, CURLOPT_CONNECT_TO, routes.get());

    const CURLcode rc = curl_easy_perform(c);
    // Our own flags come before curl's code, since a refused chunk also shows up there as an
    // error. A stop asked for by the caller is a result, not a failure.
    if (t.too_large) return std::unexpected(std::string("the file is too large"));
    if (t.stopped) return HttpOutcome{std::move(t.head), true};
    // The buffer holds the more detailed text but may be left empty, and then curl's general text
    // for the code is used.
    if (rc != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(rc)));
    // A body-less answer never reached the write callback.
    tell_head(t);
    if (t.stopped) return HttpOutcome{std::move(t.head), true};
    return HttpOutcome{std::move(t.head), false};
}

}  // namespace tarnix::util
