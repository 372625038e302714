#pragma once
// Loopback fixtures for the proxy tests and benchmark: an origin server, the real
// upstream proxies from the system's packages in throw-away configurations, and
// plain blocking clients.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace tarnix::testing {

// Serves HTTP on 127.0.0.1, one request per connection:
//   /echo      200 with the request head as the body
//   /bytes/N   200 with N bytes
//   /stall     200 announcing a long body, 5 bytes of it, then nothing until closed
// Anything that is not a request head gets its bytes echoed back (a tunnel's payload).
class OriginServer {
public:
    OriginServer();
    ~OriginServer();
    std::uint16_t port() const { return port_; }

private:
    asio::io_context io_;
    std::optional<asio::ip::tcp::acceptor> acceptor_;
    std::vector<std::thread> threads_;
    std::uint16_t port_ = 0;
};

// A child process, killed with its id when this goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    void kill_now();

private:
    pid_t pid_ = -1;
};

std::uint16_t free_port();
// Waits until something accepts on the port; false after a generous while.
bool wait_for_port(std::uint16_t port);

struct Upstream {
    std::unique_ptr<ChildProcess> process;
    std::uint16_t port = 0;
};

inline constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";
inline constexpr const char* kMicrosocks = "/usr/bin/microsocks";

// tinyproxy with Basic login user:pass (none when `user` is empty), its files in `dir`.
// With `upstream` ("http user:pass@host:port", say) it forwards everything there.
Upstream start_tinyproxy(const std::filesystem::path& dir, const std::string& user, const std::string& pass,
                         const std::string& upstream = {});
// microsocks with username/password user:pass (none when `user` is empty).
Upstream start_microsocks(const std::string& user, const std::string& pass);

// Blocking client helpers on loopback.
asio::ip::tcp::socket connect_to(asio::io_context& io, std::uint16_t port);
void send_all(asio::ip::tcp::socket& s, const std::string& bytes);
// Everything until the other side closes (or resets).
std::string read_all(asio::ip::tcp::socket& s);
std::string read_exactly(asio::ip::tcp::socket& s, std::size_t n);
// Reads until "\r\n\r\n"; the head including it.
std::string read_head(asio::ip::tcp::socket& s);

}  // namespace tarnix::testing

namespace tarnix::testing {

// A fake server on 127.0.0.1 that follows a script on every connection: read exactly
// `read` bytes (or, with kHead, up to the blank line that ends a request head), then
// write `write`, step by step. After the last step it closes, holds the connection
// open, or echoes what it gets (a relay's payload) while it lives. Remembers what the
// script read on the last connection that read anything, and counts those connections.
class ScriptedServer {
public:
    static constexpr std::size_t kHead = std::numeric_limits<std::size_t>::max();
    struct Step {
        std::size_t read = 0;
        std::string write;
    };
    enum class Then { close, hold_open, echo };
    explicit ScriptedServer(std::vector<Step> steps, Then then = Then::echo);
    ~ScriptedServer();
    std::uint16_t port() const { return port_; }
    std::string received() const;
    int requests() const;
    struct State;

private:
    std::shared_ptr<State> state_;
    asio::io_context io_;
    std::optional<asio::ip::tcp::acceptor> acceptor_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

// A fake upstream that answers every request head with `answer`, then closes; with
// `hold_open` it keeps the connection open instead.
class CannedServer : public ScriptedServer {
public:
    explicit CannedServer(std::string answer, bool hold_open = false)
        : ScriptedServer({{kHead, std::move(answer)}}, hold_open ? Then::hold_open : Then::close) {}
    std::string last_head() const { return received(); }
};

}  // namespace tarnix::testing
