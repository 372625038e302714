#pragma once
// A small HTTP/1.1 server on loopback for the browser tests: the shell page's
// files, the message-handler shim, calls to the native side and its events.
// One request per connection (Connection: close); the event stream stays open.
// Runs on one io_context thread; `publish` may be called from any thread.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "platform/platform.hpp"

namespace tarnix::e2e {

inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Events kept while no page listens, so the first page sees what came before it;
// also the most one stream may have waiting before it is closed as stalled.
inline constexpr std::size_t kMaxBacklog = 512;

// Hands one call of the page to the native side; `reply` is called once, from any thread.
using Deliver = std::function<void(std::string message, platform::IpcReply reply)>;
// What the tests may read of the core: JSON text. Called on the io thread.
using Inspect = std::function<std::string()>;

struct ServerFiles {
    std::filesystem::path dist;  // the built shell page
    std::string shim;            // the message-handler shim's source
    // Every request must carry it: as the query "token=", the header
    // "X-Tarnix-Token" or the cookie "tarnix-token" (set when the page is first
    // opened with the query), so that no other local user reaches the core.
    std::string token;
};

// A fresh random token of 32 hexadecimal digits.
std::string make_token();

class HttpServer {
public:
    // Listens on 127.0.0.1 with a port the system picks.
    // `layout` answers GET /__native/layout: the content layout the core keeps.
    HttpServer(asio::io_context& io, ServerFiles files, Deliver deliver, Inspect layout = {});
    ~HttpServer();

    unsigned short port() const;
    void start();
    // Closes the listener and every event stream. On the io thread.
    void stop();
    // One native event to every event stream; any thread.
    void publish(const std::string& event, std::string payload_json);

private:
    struct Stream;
    struct Request;
    asio::awaitable<void> accept_loop();
    asio::awaitable<void> serve(asio::ip::tcp::socket socket);
    asio::awaitable<void> invoke(asio::ip::tcp::socket& socket, std::string body);
    asio::awaitable<void> stream_events(asio::ip::tcp::socket socket);
    asio::awaitable<void> send_file(asio::ip::tcp::socket& socket, const Request& request);
    void fan_out(std::string line);

    asio::io_context& io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_;
    ServerFiles files_;
    Deliver deliver_;
    Inspect layout_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::deque<std::string> backlog_;
    bool stopped_ = false;
};

}  // namespace tarnix::e2e
