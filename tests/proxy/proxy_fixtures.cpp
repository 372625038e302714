#include "proxy/proxy_fixtures.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "util/eventually.hpp"

namespace tarnix::testing {

using asio::ip::tcp;

namespace {

asio::awaitable<void> serve_origin(tcp::socket s) {
    std::error_code ec;
    std::string head;
    std::size_t n = co_await asio::async_read_until(s, asio::dynamic_buffer(head), "\r\n\r\n",
                                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    head.resize(n);
    std::size_t sp1 = head.find(' ');
    std::size_t sp2 = head.find(' ', sp1 + 1);
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    // Through an HTTP proxy the target is absolute: keep the path only.
    if (auto scheme = target.find("://"); scheme != std::string::npos) {
        auto slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    if (target == "/echo") {
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(head.size()) +
                             "\r\nConnection: close\r\n\r\n" + head;
        co_await asio::async_write(s, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
    } else if (target.starts_with("/bytes/")) {
        std::uint64_t total = std::stoull(target.substr(7));
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) +
                             "\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(s, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
        static const std::string chunk(256 * 1024, 'x');
        while (total > 0 && !ec) {
            std::size_t part = std::min<std::uint64_t>(total, chunk.size());
            co_await asio::async_write(s, asio::buffer(chunk.data(), part), asio::redirect_error(asio::use_awaitable, ec));
            total -= part;
        }
    } else if (target == "/stall") {
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nhello";
        co_await asio::async_write(s, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
        std::array<char, 64> sink;
        while (!ec) co_await s.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
        co_return;
    } else {
        std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(s, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
    }
    s.shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 64> sink;
    while (!ec) co_await s.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> accept_origin(tcp::acceptor& acceptor) {
    for (;;) {
        std::error_code ec;
        tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) continue;
        s.set_option(tcp::no_delay(true), ec);
        asio::co_spawn(acceptor.get_executor(), serve_origin(std::move(s)), asio::detached);
    }
}

}  // namespace

OriginServer::OriginServer() {
    acceptor_.emplace(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    acceptor_->listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_->local_endpoint().port();
    asio::co_spawn(io_, accept_origin(*acceptor_), asio::detached);
    for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { io_.run(); });
}

OriginServer::~OriginServer() {
    io_.stop();
    for (auto& t : threads_) t.join();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Quiet children: their output would only clutter the test log.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

void ChildProcess::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

ChildProcess::~ChildProcess() { kill_now(); }

std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return a.local_endpoint().port();
}

bool wait_for_port(std::uint16_t port) {
    asio::io_context io;
    return tarnix::test::eventually(
        [&] {
            tcp::socket s(io);
            std::error_code ec;
            s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
            return !ec;
        },
        std::chrono::seconds(10));
}

Upstream start_tinyproxy(const std::filesystem::path& dir, const std::string& user, const std::string& pass,
                         const std::string& upstream) {
    Upstream up;
    up.port = free_port();
    const auto conf = dir / "tinyproxy.conf";
    {
        std::ofstream out(conf);
        out << "Port " << up.port << "\nListen 127.0.0.1\nTimeout 600\nMaxClients 4000\n"
            << "LogLevel Critical\nLogFile \"" << (dir / "tinyproxy.log").string() << "\"\n"
            << "PidFile \"" << (dir / "tinyproxy.pid").string() << "\"\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
        if (!user.empty()) out << "BasicAuth " << user << " " << pass << "\n";
        if (!upstream.empty()) out << "Upstream " << upstream << "\n";
    }
    up.process = std::make_unique<ChildProcess>(std::vector<std::string>{kTinyproxy, "-d", "-c", conf.string()});
    if (!wait_for_port(up.port)) throw std::runtime_error("tinyproxy did not start");
    return up;
}

Upstream start_microsocks(const std::string& user, const std::string& pass) {
    Upstream up;
    up.port = free_port();
    std::vector<std::string> argv{kMicrosocks, "-i", "127.0.0.1", "-p", std::to_string(up.port)};
    if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", pass});
    up.process = std::make_unique<ChildProcess>(argv);
    if (!wait_for_port(up.port)) throw std::runtime_error("microsocks did not start");
    return up;
}

tcp::socket connect_to(asio::io_context& io, std::uint16_t port) {
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    s.set_option(tcp::no_delay(true));
    // A safety net against a hang, not a timing check.
    timeval tv{30, 0};
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

void send_all(tcp::socket& s, const std::string& bytes) { asio::write(s, asio::buffer(bytes)); }

std::string read_all(tcp::socket& s) {
    std::string out;
    std::array<char, 65536> buf;
    for (;;) {
        std::error_code ec;
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        out.append(buf.data(), n);
        if (ec) return out;
    }
}

std::string read_exactly(tcp::socket& s, std::size_t n) {
    std::string out(n, '\0');
    asio::read(s, asio::buffer(out));
    return out;
}

std::string read_head(tcp::socket& s) {
    std::string out;
    char c;
    while (!out.ends_with("\r\n\r\n")) {
        std::error_code ec;
        if (s.read_some(asio::buffer(&c, 1), ec) == 0 || ec) break;
        out.push_back(c);
    }
    return out;
}

}  // namespace tarnix::testing

namespace tarnix::testing {

struct ScriptedServer::State {
    std::vector<Step> steps;
    Then then = Then::echo;
    mutable std::mutex mutex;
    std::string received;
    int requests = 0;
    std::vector<std::shared_ptr<tcp::socket>> held;
};

namespace {
// The next `step.read` bytes, or the request head; what came beyond it stays in `pending`.
asio::awaitable<std::string> read_step(tcp::socket& s, std::string& pending, std::size_t read, std::error_code& ec) {
    std::size_t n = read;
    if (read == ScriptedServer::kHead) {
        n = co_await asio::async_read_until(s, asio::dynamic_buffer(pending), "\r\n\r\n",
                                            asio::redirect_error(asio::use_awaitable, ec));
    } else if (pending.size() < read) {
        co_await asio::async_read(s, asio::dynamic_buffer(pending), asio::transfer_exactly(read - pending.size()),
                                  asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) co_return std::string();
    std::string got = pending.substr(0, n);
    pending.erase(0, n);
    co_return got;
}

asio::awaitable<void> follow_script(std::shared_ptr<tcp::socket> s, std::shared_ptr<ScriptedServer::State> state) {
    std::error_code ec;
    std::string pending, got;
    bool counted = false;
    for (const auto& step : state->steps) {
        got += co_await read_step(*s, pending, step.read, ec);
        if (ec) break;
        {
            std::lock_guard lock(state->mutex);
            state->received = got;
            if (!std::exchange(counted, true)) ++state->requests;
        }
        co_await asio::async_write(*s, asio::buffer(step.write), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
    }
    if (!ec && state->then == ScriptedServer::Then::hold_open) co_return;
    if (!ec && state->then == ScriptedServer::Then::echo) {
        std::array<char, 4096> buffer{};
        co_await asio::async_write(*s, asio::buffer(pending), asio::redirect_error(asio::use_awaitable, ec));
        while (!ec) {
            std::size_t n = co_await s->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            co_await asio::async_write(*s, asio::buffer(buffer.data(), n), asio::redirect_error(asio::use_awaitable, ec));
        }
    }
    // Done with it: its descriptor goes now, not with the server.
    s->shutdown(tcp::socket::shutdown_both, ec);
    s->close(ec);
}

asio::awaitable<void> serve_scripted(tcp::acceptor& acceptor, std::shared_ptr<ScriptedServer::State> state) {
    for (;;) {
        std::error_code ec;
        auto s = std::make_shared<tcp::socket>(co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec)));
        if (ec) co_return;
        {
            std::lock_guard lock(state->mutex);
            state->held.push_back(s);
        }
        asio::co_spawn(acceptor.get_executor(), follow_script(s, state), asio::detached);
    }
}
}  // namespace

ScriptedServer::ScriptedServer(std::vector<Step> steps, Then then) : state_(std::make_shared<State>()) {
    state_->steps = std::move(steps);
    state_->then = then;
    acceptor_.emplace(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = acceptor_->local_endpoint().port();
    asio::co_spawn(io_, serve_scripted(*acceptor_, state_), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

ScriptedServer::~ScriptedServer() {
    io_.stop();
    thread_.join();
    // The held sockets belong to the context: they go before it does.
    std::lock_guard lock(state_->mutex);
    state_->held.clear();
}

std::string ScriptedServer::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

int ScriptedServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

}  // namespace tarnix::testing
