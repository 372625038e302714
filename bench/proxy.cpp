// The local forwarding proxy against the same job done direct and by tinyproxy and
// microsocks alone: bulk throughput (1 GB) and connection set-up latency (connect,
// proxy handshake, a one-byte answer) to one loopback server. Each proxy is one hop
// to that server: ours speaks CONNECT (with its Basic login) and SOCKS5 (with a
// username and password) to the server itself, which plays the upstream proxy.
// Goal: at least 0.9x of direct throughput and ahead of both peers on both figures.
// For scale it also measures tinyproxy doing our job (in front of the server as its
// upstream, adding the login) and a hop that forwards bytes and does nothing else.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "../tests/proxy/proxy_fixtures.hpp"
#include "../tests/store/temp_dir.hpp"
#include "proxy/local_proxy.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace tarnix;
using asio::ip::tcp;

namespace {

constexpr std::uint64_t kBulk = 1ull << 30;
constexpr int kConnections = 2000;

// Reads up to and including "\r\n\r\n"; bytes read past it are left in `rest`. Reads
// in blocks: a byte-at-a-time reader would charge each path for the length of the
// heads it carries, and ours carries the longest (the upstream's login) to the server.
std::string read_head(tcp::socket& s, std::string& rest) {
    std::string out = std::move(rest);
    rest.clear();
    std::array<char, 4096> block;
    std::size_t end;
    while ((end = out.find("\r\n\r\n")) == std::string::npos) out.append(block.data(), s.read_some(asio::buffer(block)));
    rest = out.substr(end + 4);
    out.resize(end + 4);
    return out;
}

// Answers GET /bytes/N; a CONNECT first gets 200 and a SOCKS5 greeting the
// username/password exchange and a CONNECT reply, as an upstream proxy would.
void serve(tcp::socket s) {
    try {
        s.set_option(tcp::no_delay(true));
        std::array<std::uint8_t, 1> first{};
        asio::read(s, asio::buffer(first));
        std::string head, rest;
        if (first[0] == 5) {
            std::array<std::uint8_t, 2> n{};
            asio::read(s, asio::buffer(&n[0], 1));
            std::string methods(n[0], '\0');
            asio::read(s, asio::buffer(methods));
            asio::write(s, asio::buffer("\x05\x02", 2));
            std::array<std::uint8_t, 2> h{};
            asio::read(s, asio::buffer(h));
            std::string user(h[1], '\0');
            asio::read(s, asio::buffer(user));
            asio::read(s, asio::buffer(&n[0], 1));
            std::string pass(n[0], '\0');
            asio::read(s, asio::buffer(pass));
            asio::write(s, asio::buffer("\x01\x00", 2));
            // The request up to its address type, then the address and the port.
            std::array<std::uint8_t, 4> request{};
            asio::read(s, asio::buffer(request));
            std::size_t address = request[3] == 1 ? 4 : request[3] == 4 ? 16 : 0;
            if (request[3] == 3) {
                asio::read(s, asio::buffer(&n[0], 1));
                address = n[0];
            }
            std::string destination(address + 2, '\0');
            asio::read(s, asio::buffer(destination));
            asio::write(s, asio::buffer("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
            head = read_head(s, rest);
        } else {
            rest.assign(1, static_cast<char>(first[0]));
            head = read_head(s, rest);
            if (head.starts_with("CONNECT ")) {
                asio::write(s, asio::buffer(std::string("HTTP/1.1 200 Connection established\r\n\r\n")));
                head = read_head(s, rest);
            }
        }
        std::size_t at = head.find("/bytes/");
        std::uint64_t total = std::stoull(head.substr(at + 7));
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
        asio::write(s, asio::buffer(answer));
        static const std::string chunk(256 * 1024, 'x');
        while (total > 0) {
            std::size_t part = std::min<std::uint64_t>(total, chunk.size());
            asio::write(s, asio::buffer(chunk.data(), part));
            total -= part;
        }
        std::error_code ec;
        s.shutdown(tcp::socket::shutdown_send, ec);
        std::array<char, 256> sink;
        while (!ec) s.read_some(asio::buffer(sink), ec);
    } catch (const std::exception&) {
    }
}

// Listens on loopback and gives each connection to `serve` on a thread of its own.
class ThreadPerConnection {
public:
    explicit ThreadPerConnection(std::function<void(tcp::socket)> serve)
        : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        acceptor_.listen(asio::socket_base::max_listen_connections);
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, serve = std::move(serve)] {
            for (;;) {
                std::error_code ec;
                tcp::socket s(io_);
                acceptor_.accept(s, ec);
                if (ec) return;
                std::thread(serve, std::move(s)).detach();
            }
        });
    }
    ~ThreadPerConnection() {
        std::error_code ec;
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        acceptor_.close(ec);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

void copy_until_end(tcp::socket& from, tcp::socket& to) {
    std::vector<char> buffer(1 << 20);
    std::error_code ec;
    for (;;) {
        std::size_t n = from.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        asio::write(to, asio::buffer(buffer.data(), n), ec);
        if (ec) break;
    }
    to.shutdown(tcp::socket::shutdown_send, ec);
}

// Forwarding and nothing else, the way a small forwarder does it: a thread per
// connection and direction, blocking reads and writes through a 1 MiB buffer, no
// handshake. What an extra hop costs on this machine whatever the proxy does.
void forward_to(std::uint16_t port, tcp::socket client) {
    try {
        tcp::socket up(client.get_executor());
        up.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        up.set_option(tcp::no_delay(true));
        client.set_option(tcp::no_delay(true));
        std::thread back([&] { copy_until_end(up, client); });
        copy_until_end(client, up);
        back.join();
    } catch (const std::exception&) {
    }
}

// How a client reaches the server through one path: the port it connects to and the
// handshake it makes there before its GET.
struct Path {
    const char* name;
    std::uint16_t port;
    std::function<void(tcp::socket&)> handshake;
    bool available = true;
};

// Connects, shakes hands, asks for `bytes` and reads the whole answer.
void fetch(asio::io_context& io, const Path& path, std::uint64_t bytes, std::vector<char>& buffer) {
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), path.port));
    s.set_option(tcp::no_delay(true));
    if (path.handshake) path.handshake(s);
    std::string get = "GET /bytes/" + std::to_string(bytes) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    asio::write(s, asio::buffer(get));
    std::string rest;
    read_head(s, rest);
    std::uint64_t left = bytes - std::min<std::uint64_t>(bytes, rest.size());
    while (left > 0) {
        std::size_t n = s.read_some(asio::buffer(buffer.data(), std::min<std::uint64_t>(left, buffer.size())));
        left -= n;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
    log::init("error", false);
    testing::TempDir dir;
    ThreadPerConnection server(serve);
    ThreadPerConnection bare([to = server.port()](tcp::socket s) { forward_to(to, std::move(s)); });
    // The proxies run where the program runs them, on one network thread, unless
    // TARNIX_BENCH_THREADS asks for a pool of that many.
    const char* threads = std::getenv("TARNIX_BENCH_THREADS");
    util::WorkerPool pool(threads ? std::strtoul(threads, nullptr, 10) : 1);

    auto local_login = proxy::random_local_login();
    const std::string local_auth = "Proxy-Authorization: " + proxy::basic_credentials(local_login) + "\r\n";
    state::UpstreamProxy http_up{"127.0.0.1", server.port(), state::ProxyKind::Http, state::ProxyLogin{"user", "pass"}};
    state::UpstreamProxy socks_up{"127.0.0.1", server.port(), state::ProxyKind::Socks5,
                                  state::ProxyLogin{"user", "pass"}};
    auto ours_http = proxy::start_local_proxy(pool.executor(), http_up, {{}, local_login});
    auto ours_socks = proxy::start_local_proxy(pool.executor(), socks_up, {{}, local_login});
    if (!ours_http || !ours_socks) return std::fprintf(stderr, "the local proxy did not start\n"), 1;

    const std::string target = "127.0.0.1:" + std::to_string(server.port());
    auto http_connect = [target](const std::string& auth) {
        return [target, auth](tcp::socket& s) {
            asio::write(s, asio::buffer("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + auth + "\r\n"));
            std::string rest;  // nothing follows the answer before the request
            read_head(s, rest);
        };
    };
    std::string socks_request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    socks_request.push_back(static_cast<char>(server.port() >> 8));
    socks_request.push_back(static_cast<char>(server.port() & 0xff));
    auto socks_connect = [socks_request](const state::ProxyLogin& login) {
        return [socks_request, login](tcp::socket& s) {
            asio::write(s, asio::buffer(std::string("\x05\x01\x02", 3)));
            std::array<char, 10> reply{};
            asio::read(s, asio::buffer(reply.data(), 2));
            std::string auth(1, '\x01');
            auth += static_cast<char>(login.username.size()) + login.username;
            auth += static_cast<char>(login.password.size()) + login.password;
            asio::write(s, asio::buffer(auth));
            asio::read(s, asio::buffer(reply.data(), 2));
            asio::write(s, asio::buffer(socks_request));
            asio::read(s, asio::buffer(reply.data(), 10));
        };
    };

    std::optional<testing::Upstream> tiny, tiny_chained, micro;
    if (::access(testing::kTinyproxy, X_OK) == 0) {
        std::filesystem::create_directories(dir.path() / "alone");
        std::filesystem::create_directories(dir.path() / "chained");
        tiny = testing::start_tinyproxy(dir.path() / "alone", "user", "pass");
        // The same job as ours: in front of an upstream proxy, adding its login.
        tiny_chained = testing::start_tinyproxy(dir.path() / "chained", "user", "pass",
                                                "http user:pass@127.0.0.1:" + std::to_string(server.port()));
    }
    if (::access(testing::kMicrosocks, X_OK) == 0) micro = testing::start_microsocks("user", "pass");

    std::vector<Path> paths = {
        {"direct", server.port(), nullptr},
        {"ours, HTTP CONNECT", ours_http->port(), http_connect(local_auth)},
        {"ours, SOCKS5", ours_socks->port(), socks_connect(local_login)},
        {"tinyproxy", tiny ? tiny->port : std::uint16_t{0},
         http_connect("Proxy-Authorization: " + proxy::basic_credentials({"user", "pass"}) + "\r\n"), tiny.has_value()},
        {"microsocks", micro ? micro->port : std::uint16_t{0}, socks_connect({"user", "pass"}), micro.has_value()},
        {"tinyproxy, upstream", tiny_chained ? tiny_chained->port : std::uint16_t{0},
         http_connect("Proxy-Authorization: " + proxy::basic_credentials({"user", "pass"}) + "\r\n"),
         tiny_chained.has_value()},
        {"forwarding only", bare.port(), nullptr},
    };

    // Loopback figures swing by a fifth from one run to the next, so each path is
    // measured in several rounds, the paths taking turns, and the medians compared.
    const char* rounds_text = std::getenv("TARNIX_BENCH_ROUNDS");
    const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text) : 5);
    asio::io_context io;
    std::vector<char> buffer(256 * 1024);
    std::vector<std::vector<double>> mbps(paths.size()), us(paths.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t p = 0; p < paths.size(); ++p) {
            if (!paths[p].available) continue;
            fetch(io, paths[p], 1 << 20, buffer);  // warm-up
            auto t0 = std::chrono::steady_clock::now();
            fetch(io, paths[p], kBulk, buffer);
            mbps[p].push_back(kBulk / 1e6 / seconds_since(t0));
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < kConnections; ++i) fetch(io, paths[p], 1, buffer);
            us[p].push_back(seconds_since(t1) / kConnections * 1e6);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::vector<std::pair<double, double>> results;  // MB/s, microseconds per connection
    std::printf("medians of %d rounds\n%-20s %12s %16s\n", rounds, "path", "1 GB (MB/s)", "set-up (us)");
    for (std::size_t p = 0; p < paths.size(); ++p) {
        results.emplace_back(median(mbps[p]), median(us[p]));
        if (!paths[p].available) {
            std::printf("%-20s not installed\n", paths[p].name);
            continue;
        }
        std::printf("%-20s %12.0f %16.1f\n", paths[p].name, results[p].first, results[p].second);
    }
    auto ratio = [&](std::size_t ours, std::size_t other) {
        if (results[other].first == 0) return;
        std::printf("  %s / %s: throughput %.2fx, set-up time %.2fx\n", paths[ours].name, paths[other].name,
                    results[ours].first / results[other].first, results[ours].second / results[other].second);
    };
    std::printf("ratios (goal: throughput >= 0.90x of direct and > 1x of each peer; set-up time < 1x of each peer)\n");
    ratio(1, 0);
    ratio(2, 0);
    ratio(1, 3);
    ratio(2, 4);
    std::printf("for scale: the same job done by tinyproxy, and a hop that only forwards\n");
    ratio(1, 5);
    ratio(6, 0);
    test::run_on(pool.executor(), ours_http->stop());
    test::run_on(pool.executor(), ours_socks->stop());
    return 0;
}
