/*
 * Serves a web page over HTTP on a loopback port and links it to native code. accept_loop starts
 * one serve coroutine per connection; serve reads a single request, checks its host, origin and
 * token, and answers it itself or passes it to invoke, stream_events or send_file. Calls from the
 * page go through deliver_ and come back as the reply to the same request, while publish sends
 * events the other way, through fan_out to the open streams. streams_ and backlog_ have no lock;
 * publish does not touch them but posts its work to io_.
 */
#include "http_server.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>

#include "static_files.hpp"
#include "util/log.hpp"

namespace tarnix::e2e {

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kRequestTime = 10s;  // to send a whole request
constexpr auto kReplyTime = 30s;    // for the native side to answer a call

spdlog::logger& logger() { return log::get("tarnix_browser::e2e"); }

// A status that has no case here would go out with the text of a 500, so a new status needs its
// own case.
const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        default: return "Internal Server Error";
    }
}

// with_body is false for HEAD: the Content-Length still states the size of the body that GET would
// send. Connection: close is sent because a connection carries one request only.
std::string response(int status, std::string_view type, std::string_view body, bool with_body = true) {
    std::string out = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
        status, reason_of(status), type, body.size());
    if (with_body) out += body;
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Equal texts, compared in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The value of `name` in a query ("a=1&token=x") or a cookie list ("a=1; token=x").
std::optional<std::string_view> pair_value(std::string_view list, std::string_view name, char separator) {
    // Take "a=1&token=x" and the name "token": the first round takes "a=1" and leaves "token=x",
    // the second matches and returns "x". The character after the name must be '=', so "tokens=x"
    // does not match. The first match wins, and the result points into list, so the text behind
    // list must outlive it.
    while (!list.empty()) {
        auto end = list.find(separator);
        std::string_view item = trim(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
            return item.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::string plain(int status) { return response(status, "text/plain; charset=utf-8", reason_of(status)); }

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::string> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The reply envelope the page's transport reads.
std::string envelope(const Result<std::string>& answer) {
    // The answer is put in as it is, so it must be valid JSON already: 5 gives
    // {"ok":true,"value":5}. The error text goes through the library, which escapes it and
    // replaces bytes that are not UTF-8 where it would otherwise throw.
    if (answer) return "{\"ok\":true,\"value\":" + *answer + "}";
    nlohmann::ordered_json e = {{"ok", false}, {"error", answer.error().display()}};
    return e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct HttpServer::Request {
    std::string method;
    std::string target;
    std::string path;  // the target without its query
    std::optional<std::size_t> content_length;
    bool chunked = false;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> token_header;
    std::optional<std::string> token_cookie;
    bool token_in_query = false;  // the page's first load: the answer sets the cookie
};

// One open event stream; its writer waits on `wake` while the queue is empty.
struct HttpServer::Stream {
    explicit Stream(tcp::socket s) : socket(std::move(s)), wake(socket.get_executor()) {}
    tcp::socket socket;
    asio::steady_timer wake;
    std::deque<std::string> queue;
    bool closed = false;
    // May be called more than once, by the reader, the writer, fan_out or stop: errors are
    // ignored, and closed never goes back to false. Cancelling wake gets a waiting writer to look
    // at closed and end.
    void close() {
        closed = true;
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        wake.cancel();
    }
};

// Port 0 lets the system choose a free port, which port_ then reads back from the bound acceptor.
// acceptor_ must therefore be declared ahead of port_ in the class. The address is loopback, so
// other machines cannot connect.
HttpServer::HttpServer(asio::io_context& io, ServerFiles files, Deliver deliver, Inspect layout)
    : io_(io),
      acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      port_(acceptor_.local_endpoint().port()),
      files_(std::move(files)),
      deliver_(std::move(deliver)),
      layout_(std::move(layout)) {}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const { return port_; }

void HttpServer::start() {
    asio::co_spawn(io_, accept_loop(), [](std::exception_ptr e) {
        if (e) logger().error("the listener stopped on an exception");
    });
}

// Closing the acceptor ends a pending accept with an error, and stopped_ makes accept_loop leave
// on it. The streams are closed here directly and not through a post, so no handler of io_ may be
// running at the same time.
void HttpServer::stop() {
    stopped_ = true;
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (auto& s : streams_) s->close();
    streams_.clear();
}

// The payload goes in as a JSON string that holds JSON text, so the page has to parse it a second
// time. dump writes everything on one line with line breaks escaped, which the event format needs:
// a blank line ends an event.
void HttpServer::publish(const std::string& event, std::string payload_json) {
    nlohmann::ordered_json data = {{"event", event}, {"payload", std::move(payload_json)}};
    std::string line = "data: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    asio::post(io_, [this, line = std::move(line)]() mutable { fan_out(std::move(line)); });
}

// Events that come while no stream is open wait in backlog_, at most kMaxBacklog of them, the
// oldest dropped first; the next stream to open takes them all. A closed stream is removed here,
// on the next event, and not when it closes.
void HttpServer::fan_out(std::string line) {
    if (stopped_) return;
    std::erase_if(streams_, [](auto& s) { return s->closed; });
    if (streams_.empty()) {
        if (backlog_.size() == kMaxBacklog) {
            logger().warn("no page listens: the oldest waiting event is dropped");
            backlog_.pop_front();
        }
        backlog_.push_back(std::move(line));
        return;
    }
    for (auto& s : streams_) {
        // A page that stopped reading is cut off rather than buffered for without end;
        // its event source reconnects and the next snapshot brings it up to date.
        if (s->queue.size() >= 2 * kMaxBacklog) {
            logger().warn("an event stream stopped reading; it is closed");
            s->close();
            continue;
        }
        s->queue.push_back(line);
        // Wakes the writer if it waits. If it is in the middle of a write the cancel does nothing,
        // and the writer finds the line when it looks at the queue again.
        s->wake.cancel();
    }
}

asio::awaitable<void> HttpServer::accept_loop() {
    while (!stopped_) {
        asio::error_code ec;
        tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (stopped_ || ec == asio::error::operation_aborted) break;
            logger().warn("accepting a connection failed: {}", ec.message());
            continue;
        }
        asio::co_spawn(io_, serve(std::move(socket)), [](std::exception_ptr e) {
            if (e) logger().error("a connection ended on an exception");
        });
    }
}

asio::awaitable<void> HttpServer::serve(tcp::socket socket) {
    // A client that does not finish its request in time is cut off.
    struct Deadline {
        explicit Deadline(asio::any_io_executor ex) : timer(ex, kRequestTime) {}
        asio::steady_timer timer;
        bool over = false;  // the request was read, or the frame is going
        void disarm() {
            over = true;
            timer.cancel();
        }
    };
    // Shared with the timer's handler, which may run after this coroutine has ended. The handler
    // also holds a reference to socket, so over must be set before the socket is moved or
    // destroyed. Cancelling alone is not enough: a timer that has just expired may have its
    // handler queued with no error.
    auto deadline = std::make_shared<Deadline>(socket.get_executor());
    deadline->timer.async_wait([deadline, &socket](asio::error_code ec) {
        if (ec || deadline->over) return;
        asio::error_code ignored;
        socket.close(ignored);
    });
    // Disarms on every way out, an exception included, and before the parameter socket is
    // destroyed.
    struct Disarm {
        std::shared_ptr<Deadline> d;
        ~Disarm() { d->disarm(); }
    } disarm{deadline};

    asio::error_code ec;
    std::string buffer;
    // The read may take in bytes past the blank line, so buffer can already hold the start of the
    // body; head_end counts up to and including the blank line. If the buffer reaches
    // kMaxHeadBytes without one, the error is not_found.
    std::size_t head_end = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxHeadBytes), "\r\n\r\n",
                                                           asio::redirect_error(asio::use_awaitable, ec));
    auto answer = [&](std::string text) -> asio::awaitable<void> {
        asio::error_code ignored;
        co_await asio::async_write(socket, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ignored));
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    };
    if (ec == asio::error::not_found) {
        co_await answer(plain(431));
        co_return;
    }
    if (ec) co_return;

    // The request line and the two headers that matter here.
    Request req;
    std::string_view head(buffer.data(), head_end - 4);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    // For "GET /a?x HTTP/1.1", sp1 is 3 and sp2 is 8, which gives the method "GET", the target
    // "/a?x" and the path "/a". With one space or none, sp2 is npos and the request is refused.
    auto sp1 = line.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || !line.substr(sp2 + 1).starts_with("HTTP/1.")) {
        co_await answer(plain(400));
        co_return;
    }
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    req.path = req.target.substr(0, req.target.find('?'));
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        auto end = rest.find("\r\n");
        std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        auto colon = field.find(':');
        if (colon == std::string_view::npos) {
            co_await answer(plain(400));
            co_return;
        }
        std::string name = lower(trim(field.substr(0, colon)));
        std::string_view value = trim(field.substr(colon + 1));
        if (name == "content-length") {
            std::size_t n = 0;
            auto [p, err] = std::from_chars(value.data(), value.data() + value.size(), n);
            // Refuses an empty value, a sign, trailing characters and a number too large for
            // size_t. A repeated header passes only if it gives the same number, so that the body
            // has one length.
            if (err != std::errc() || p != value.data() + value.size() ||
                (req.content_length && *req.content_length != n)) {
                co_await answer(plain(400));
                co_return;
            }
            req.content_length = n;
        } else if (name == "transfer-encoding") {
            req.chunked = true;
        } else if (name == "host") {
            req.host = std::string(value);
        } else if (name == "origin") {
            req.origin = std::string(value);
        } else if (name == "x-tarnix-token") {
            req.token_header = std::string(value);
        } else if (name == "cookie") {
            if (auto v = pair_value(value, "tarnix-token", ';')) req.token_cookie = std::string(*v);
        }
    }

    // Only this address, and no other site's page: a page elsewhere (or a name
    // rebound to loopback) cannot reach the core through the browser.
    const std::string own = fmt::format("127.0.0.1:{}", port());
    // A request without a Host is refused too, as an empty optional differs from any text; so is
    // "localhost" with the right port. A missing Origin passes, since browsers do not send it with
    // every request.
    if (req.host != own || (req.origin && *req.origin != "http://" + own)) {
        co_await answer(plain(403));
        co_return;
    }

    // The token made at start, however it comes; nothing is answered without it.
    std::optional<std::string_view> query_token;
    if (auto q = req.target.find('?'); q != std::string::npos)
        query_token = pair_value(std::string_view(req.target).substr(q + 1), "token", '&');
    req.token_in_query = query_token && same_secret(*query_token, files_.token);
    const bool admitted = req.token_in_query || (req.token_header && same_secret(*req.token_header, files_.token)) ||
                          (req.token_cookie && same_secret(*req.token_cookie, files_.token));
    if (!admitted) {
        co_await answer(plain(403));
        co_return;
    }

    if (req.path == "/__native/invoke") {
        if (req.method != "POST") {
            co_await answer(plain(405));
            co_return;
        }
        if (req.chunked) {
            co_await answer(plain(501));
            co_return;
        }
        if (!req.content_length) {
            co_await answer(plain(411));
            co_return;
        }
        // Checked before the length is used to size the body, so a large claim is refused without
        // allocating for it.
        if (*req.content_length > kMaxBodyBytes) {
            co_await answer(plain(413));
            co_return;
        }
        std::string body = buffer.substr(head_end);
        // Part or all of the body may have come with the head. With 10 bytes announced and 4 here,
        // have is 4 and the read fills the other 6.
        if (body.size() < *req.content_length) {
            std::size_t have = body.size();
            body.resize(*req.content_length);
            co_await asio::async_read(socket, asio::buffer(body.data() + have, body.size() - have),
                                      asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
        }
        body.resize(*req.content_length);
        // The request is complete; from here invoke has its own limit, kReplyTime, which is longer
        // than the deadline.
        deadline->disarm();
        co_await invoke(socket, std::move(body));
        co_return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        co_await answer(plain(405));
        co_return;
    }
    if (req.path == "/__native/events") {
        // Disarmed before the move, as the deadline's handler refers to this socket and an event
        // stream stays open without a time limit.
        deadline->disarm();
        co_await stream_events(std::move(socket));
        co_return;
    }
    if (req.path == "/__native/layout" && layout_) {
        co_await answer(response(200, "application/json", layout_(), req.method == "GET"));
        co_return;
    }
    if (req.path == "/__native/shim.js") {
        co_await answer(response(200, "text/javascript; charset=utf-8", files_.shim, req.method == "GET"));
        co_return;
    }
    // The deadline is still armed here, so it limits the sending of the file as well.
    co_await send_file(socket, req);
}

asio::awaitable<void> HttpServer::invoke(tcp::socket& socket, std::string body) {
    // Shared between the coroutine and the reply callback. The callback only posts to the socket's
    // executor, and its own pointer keeps this alive if the answer comes after the coroutine has
    // ended; such a late answer is ignored because answer is already set.
    struct Pending {
        explicit Pending(asio::any_io_executor ex) : timer(ex, kReplyTime) {}
        asio::steady_timer timer;
        std::optional<std::string> answer;
    };
    auto pending = std::make_shared<Pending>(socket.get_executor());
    deliver_(std::move(body), [pending, ex = socket.get_executor()](Result<std::string> reply) {
        asio::post(ex, [pending, text = envelope(reply)]() mutable {
            if (pending->answer) return;
            pending->answer = std::move(text);
            pending->timer.cancel();
        });
    });
    asio::error_code ec;
    while (!pending->answer) {
        co_await pending->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        // The cancel in the callback ends the wait with an error, and the loop then sees the
        // answer. No error means that the time ran out.
        if (!ec) {
            logger().warn("a call of the page got no answer in time");
            pending->answer = envelope(std::unexpected(AppError::webview("The native side did not answer.")));
        }
    }
    std::string text = response(200, "application/json", *pending->answer);
    co_await asio::async_write(socket, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

asio::awaitable<void> HttpServer::stream_events(tcp::socket socket) {
    if (stopped_) co_return;
    auto stream = std::make_shared<Stream>(std::move(socket));
    // The response head is the first entry of the queue, so it is written before any event. The
    // backlog follows and is then emptied, so a second stream does not get those events again.
    stream->queue.push_back(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
        ": connected\n\n");
    std::ranges::move(backlog_, std::back_inserter(stream->queue));
    backlog_.clear();
    streams_.push_back(stream);

    // The page never sends anything on this connection: a read that ends means it has gone.
    asio::co_spawn(
        io_,
        [stream]() -> asio::awaitable<void> {
            char sink[256];
            asio::error_code ec;
            while (!ec && !stream->closed)
                co_await stream->socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            stream->close();
        },
        asio::detached);

    asio::error_code ec;
    while (!stream->closed) {
        while (!stream->queue.empty() && !stream->closed) {
            // fan_out may append while this write is under way; push_back on a deque leaves a
            // reference to the front valid. The entry is removed only after the write, since the
            // buffer does not copy the text.
            co_await asio::async_write(stream->socket, asio::buffer(stream->queue.front()),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                stream->close();
                break;
            }
            stream->queue.pop_front();
        }
        // A close that came during a write found no wait to cancel, so waiting now would never
        // end.
        if (stream->closed) break;
        // The timer serves only as a signal: it does not expire by itself, and fan_out or close
        // cancels it. The loop then looks at the queue afresh.
        stream->wake.expires_at(asio::steady_timer::time_point::max());
        co_await stream->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

asio::awaitable<void> HttpServer::send_file(tcp::socket& socket, const Request& req) {
    std::string text;
    auto file = resolve_in(files_.dist, req.target);
    std::optional<std::string> body;
    std::error_code fs_error;
    if (file && std::filesystem::is_regular_file(*file, fs_error)) body = read_whole(*file);
    if (!body) {
        text = plain(404);
    } else {
        // The script goes in before response() counts the length of the body.
        if (file->filename() == "index.html") *body = with_shim(std::move(*body), "/__native/shim.js");
        text = response(200, content_type_of(*file), *body, req.method == "GET");
        // The page's own later requests (scripts, calls, events) carry the token as a cookie.
        if (req.token_in_query)
            text.insert(text.find("\r\n") + 2,
                        fmt::format("Set-Cookie: tarnix-token={}; Path=/; HttpOnly; SameSite=Strict\r\n", files_.token));
    }
    asio::error_code ec;
    co_await asio::async_write(socket, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

std::string make_token() {
    std::random_device random;
    std::string out;
    // Four numbers of 32 bits give 32 hex digits. The zero padding keeps the length fixed: 0x1f
    // becomes "0000001f".
    for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
    return out;
}

}  // namespace tarnix::e2e
