/*
 * Runs the local proxy between plain client sockets and an upstream, and checks the bytes that
 * reach each side, along with the sockets, descriptors and time it may use. The fixture's `start`
 * opens a proxy with a given upstream login and a random local one, which `get`, `connect` and
 * `auth_line` put into the requests. Upstreams are tinyproxy and microsocks for real exchanges,
 * and canned or scripted servers where exact bytes matter. Proxies run on the runtime's network
 * thread, and the fixture stops them from a worker before the runtime goes.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <array>
#include <atomic>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "proxy/local_proxy.hpp"
#include "proxy/proxy_fixtures.hpp"
#include "store/temp_dir.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/child_sockets.hpp"
#include "util/eventually.hpp"
#include "util/test_async.hpp"

using namespace tarnix;
using namespace tarnix::testing;
using asio::ip::tcp;

namespace {

bool have(const char* binary) { return ::access(binary, X_OK) == 0; }

class LocalProxyTest : public ::testing::Test {
protected:
    ~LocalProxyTest() override {
        // The destructor body runs before any member is destroyed, so the runtime is still there
        // to carry out each `stop`.
        for (auto& p : running_) test::run_on(runtime_.executor(), p.stop());
    }

    // A local proxy to `port` of `kind` with the given upstream login and a local login.
    std::uint16_t start(state::ProxyKind kind, std::uint16_t port, std::string user, std::string pass,
                        proxy::ProxyLimits limits = {}) {
        state::UpstreamProxy up{"127.0.0.1", port, kind, state::ProxyLogin{std::move(user), std::move(pass)}};
        proxy::LocalProxyOptions options{limits, local_login_};
        auto started = proxy::start_local_proxy(runtime_.network_executor(), up, options);
        EXPECT_TRUE(started) << started.error().display();
        // Kept so that the destructor can stop it; a test deals with the port alone.
        running_.push_back(*started);
        return started->port();
    }

    // Ends in its own line break, so it can be put between other header lines.
    std::string auth_line() const { return "Proxy-Authorization: " + proxy::basic_credentials(local_login_) + "\r\n"; }
    std::string get(std::uint16_t origin, const std::string& path) const {
        // A plain request to an HTTP proxy names the full URL, not just the path.
        return "GET http://127.0.0.1:" + std::to_string(origin) + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               auth_line() + "\r\n";
    }
    std::string connect(std::uint16_t origin) const {
        return "CONNECT 127.0.0.1:" + std::to_string(origin) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth_line() + "\r\n";
    }

    // As in the program: the proxies on the network thread, stopped from a worker.
    util::Runtime runtime_{2, 1};
    // Made once per test object, and handed to every proxy that `start` opens.
    state::ProxyLogin local_login_ = proxy::random_local_login();
    // Declared after the runtime, so these handles are destroyed before it.
    std::vector<proxy::RunningProxy> running_;
    TempDir dir_;
    OriginServer origin_;
    asio::io_context io_;
};

// `GTEST_SKIP` returns from the enclosing function, so this belongs directly in a test body, ahead
// of anything that needs the binary.
#define NEED(binary) \
    if (!have(binary)) GTEST_SKIP() << binary << " is not installed (scripts/setup installs it)"

TEST_F(LocalProxyTest, HttpRequestsAndTunnelsArriveThroughALoginProxy) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    auto port = start(state::ProxyKind::Http, up.port, "user", "pass");

    auto s = connect_to(io_, port);
    send_all(s, get(origin_.port(), "/echo"));
    std::string answer = read_all(s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    // The origin echoes the request it received, which is how the test sees what travelled on.
    EXPECT_NE(answer.find("GET /echo"), std::string::npos);
    // The local credential never travels on.
    EXPECT_EQ(answer.find(local_login_.password), std::string::npos);

    auto t = connect_to(io_, port);
    send_all(t, connect(origin_.port()));
    EXPECT_TRUE(read_head(t).starts_with("HTTP/1.")) << "no tunnel answer";
    // Inside the tunnel the client talks to the origin itself: a path in place of the full URL,
    // and no credential.
    send_all(t, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string tunnelled = read_all(t);
    EXPECT_TRUE(tunnelled.starts_with("HTTP/1.1 200")) << tunnelled;
}

TEST_F(LocalProxyTest, AWrongUpstreamLoginGivesTheBadGatewayAnswer) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    // tinyproxy refuses a login with 401; other proxies say 407.
    CannedServer strict("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n");
    const auto tiny_port = start(state::ProxyKind::Http, up.port, "user", "wrong");
    const auto strict_port = start(state::ProxyKind::Http, strict.port(), "user", "wrong");
    // Exactly 60 bytes with the line break, which is the Content-Length expected below.
    const std::string body = "Tarnix Browser: the proxy rejected the username or password\n";
    const std::pair<std::uint16_t, std::string> cases[] = {
        {tiny_port, connect(origin_.port())},
        {strict_port, connect(origin_.port())},
        {strict_port, get(origin_.port(), "/echo")},
    };
    for (const auto& [port, request] : cases) {
        auto s = connect_to(io_, port);
        send_all(s, request);
        std::string answer = read_all(s);
        // The client gets a 502 and not the upstream's own 401 or 407: the refused login is the
        // proxy's, and the client could not correct it.
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 502 Bad Gateway\r\n")) << answer;
        EXPECT_NE(answer.find("Content-Length: 60\r\n"), std::string::npos);
        EXPECT_TRUE(answer.ends_with("\r\n\r\n" + body)) << answer;
    }
}

TEST_F(LocalProxyTest, AnUnreachableUpstreamGivesTheBadGatewayAnswer) {
    auto port = start(state::ProxyKind::Http, free_port(), "user", "pass");
    auto s = connect_to(io_, port);
    send_all(s, get(origin_.port(), "/echo"));
    std::string answer = read_all(s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 502")) << answer;
    // The reason in the brackets comes from the failed connection, so the match stops before it.
    EXPECT_NE(answer.find("Tarnix Browser: could not reach the proxy ("), std::string::npos) << answer;
}

TEST_F(LocalProxyTest, TheUpstreamGoingAwayMidStreamClosesTheClient) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    auto port = start(state::ProxyKind::Http, up.port, "user", "pass");
    auto s = connect_to(io_, port);
    send_all(s, connect(origin_.port()));
    read_head(s);
    // The origin answers this path with a head and "hello" and then leaves the connection open, so
    // the stream is truly in the middle when the upstream dies.
    send_all(s, "GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string start_of_answer = read_head(s);
    start_of_answer += read_exactly(s, 5);
    EXPECT_TRUE(start_of_answer.ends_with("hello")) << start_of_answer;
    up.process->kill_now();
    std::array<char, 256> buf;
    // Reads until something ends the stream, as bytes already on their way may arrive first.
    std::error_code ec;
    while (!ec) s.read_some(asio::buffer(buf), ec);
    // An end or a reset: the proxy closed its side. A receive time-out would mean it did not.
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
}

// Descriptors are the program's scarcest resource here: a tunnel that has only
// carried small exchanges holds its two sockets and no pipes.
TEST_F(LocalProxyTest, SmallExchangesHoldNoPipes) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    auto port = start(state::ProxyKind::Http, up.port, "user", "pass");
    // Counts this process's open descriptors. The directory iterator's own is counted both before
    // and after, so it drops out of the difference.
    auto open_descriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    // With 16 tunnels the bound is 16 * 4 + 4 = 68. One pipe per tunnel, two descriptors each,
    // would bring it to 96 and fail.
    constexpr std::size_t kTunnels = 16;
    // Taken with the proxy already listening, so its listener is not part of the difference.
    const std::size_t before = open_descriptors();
    std::vector<tcp::socket> tunnels;
    for (std::size_t i = 0; i < kTunnels; ++i) {
        auto& t = tunnels.emplace_back(connect_to(io_, port));
        send_all(t, connect(origin_.port()));
        read_head(t);
        // A request and the start of an answer that never ends: both directions of the
        // relay have moved bytes, and the tunnel stays.
        send_all(t, "GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
        read_head(t);
        EXPECT_EQ(read_exactly(t, 5), "hello");
    }
    // Each tunnel: the test's socket, the proxy's two, the origin's one.
    EXPECT_LE(open_descriptors() - before, kTunnels * 4 + 4);
}

TEST_F(LocalProxyTest, AThousandConcurrentConnectionsComplete) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    auto port = start(state::ProxyKind::Http, up.port, "user", "pass");
    const std::string request = get(origin_.port(), "/bytes/20000");
    std::atomic<int> complete{0};
    // Run by this thread alone, so the thousand clients take turns and need no threads of their
    // own.
    asio::io_context clients;
    // The coroutines use the lambda's captures by reference, so the lambda must outlive them. It
    // does, because `clients.run()` returns after the last has finished.
    auto one = [&]() -> asio::awaitable<void> {
        std::error_code ec;
        tcp::socket s(clients);
        co_await s.async_connect({asio::ip::address_v4::loopback(), port}, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        co_await asio::async_write(s, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
        std::string all;
        // Reads until the connection ends, so end of file is the good outcome here and any other
        // error leaves the client uncounted.
        co_await asio::async_read(s, asio::dynamic_buffer(all), asio::redirect_error(asio::use_awaitable, ec));
        // Checking the last hundred bytes as well as the start catches an answer that was cut
        // short.
        if (ec == asio::error::eof && all.starts_with("HTTP/1.1 200") && all.ends_with(std::string(100, 'x'))) ++complete;
    };
    for (int i = 0; i < 1000; ++i) asio::co_spawn(clients, one(), asio::detached);
    clients.run();
    EXPECT_EQ(complete.load(), 1000);
}

TEST_F(LocalProxyTest, SlowAndOversizedHeadsAreRefusedWithoutHoldingBackOthers) {
    NEED(kTinyproxy);
    auto up = start_tinyproxy(dir_.path(), "user", "pass");
    proxy::ProxyLimits limits;
    limits.request_head = std::chrono::milliseconds(300);
    auto port = start(state::ProxyKind::Http, up.port, "user", "pass", limits);

    auto slow = connect_to(io_, port);
    // Stops in the middle of a header line, so the head is never complete and its time limit has
    // to end it.
    send_all(slow, "GET http://127.0.0.1/echo HTTP/1.1\r\nHost:");
    auto big = connect_to(io_, port);
    std::error_code ec;
    asio::write(big, asio::buffer(std::string(300000, 'a')), ec);  // the proxy may reset while we write

    auto other = connect_to(io_, port);
    // Served while the slow client is still waiting; a proxy that handled heads one at a time
    // would hold this back.
    send_all(other, get(origin_.port(), "/echo"));
    EXPECT_TRUE(read_all(other).starts_with("HTTP/1.1 200"));

    EXPECT_EQ(read_all(slow), "");  // ended by its time-out, no answer
    EXPECT_EQ(read_all(big).find("HTTP/"), std::string::npos);
}

TEST_F(LocalProxyTest, RequestsAPageCouldMakeAreRefused) {
    // Plays the upstream, but is there to show that nothing reached it.
    auto canary = CannedServer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto port = start(state::ProxyKind::Http, canary.port(), "user", "pass");
    struct Case {
        const char* name;
        std::string request;
        std::string answer_start;
    };
    // The origin form is dropped without a word even though it carries the right credential. A
    // missing or wrong credential is told to authenticate.
    const Case cases[] = {
        {"origin form", "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth_line() + "\r\n", ""},
        {"no credential", "GET http://127.0.0.1/echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic"},
        {"wrong credential",
         "CONNECT 127.0.0.1:1 HTTP/1.1\r\nProxy-Authorization: Basic dGFybml4Ong=\r\n\r\n",
         "HTTP/1.1 407"},
    };
    for (const auto& c : cases) {
        auto s = connect_to(io_, port);
        send_all(s, c.request);
        std::string answer = read_all(s);
        // Silence needs its own comparison: every answer starts with the empty string, so
        // `starts_with` would check nothing.
        if (c.answer_start.empty()) {
            EXPECT_EQ(answer, "") << c.name;
        } else {
            EXPECT_TRUE(answer.starts_with(c.answer_start)) << c.name << ": " << answer;
        }
    }
    EXPECT_EQ(canary.last_head(), "") << "a refused request reached the upstream";
}

// SOCKS5 request bytes for 127.0.0.1 and the port.
std::string socks5_connect_request(std::uint16_t port) {
    // The length is given because the bytes include zeros, at which a plain C string would end.
    std::string r("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    // High byte first: port 8080 becomes 1f 90.
    r.push_back(static_cast<char>(port >> 8));
    r.push_back(static_cast<char>(port & 0xff));
    return r;
}

// The username and password message: a version byte of 1, then each text after a single length
// byte. That byte is why neither may be longer than 255.
std::string socks5_login(const state::ProxyLogin& l) {
    std::string r(1, '\x01');
    r.push_back(static_cast<char>(l.username.size()));
    r += l.username;
    r.push_back(static_cast<char>(l.password.size()));
    r += l.password;
    return r;
}

TEST_F(LocalProxyTest, Socks5ClientsReachTheOriginThroughALoginProxy) {
    NEED(kMicrosocks);
    auto up = start_microsocks("user", "pass");
    auto port = start(state::ProxyKind::Socks5, up.port, "user", "pass");
    auto s = connect_to(io_, port);
    // Version 5 and one method offered, number 2, which is username and password. The proxy's
    // reply picks the same number.
    send_all(s, std::string("\x05\x01\x02", 3));
    EXPECT_EQ(read_exactly(s, 2), std::string("\x05\x02", 2));
    send_all(s, socks5_login(local_login_));
    EXPECT_EQ(read_exactly(s, 2), std::string("\x01\x00", 2));
    send_all(s, socks5_connect_request(origin_.port()));
    // Four fixed bytes, an IPv4 address and a port make ten. The first two are compared, since the
    // address is the upstream's own choice.
    std::string reply = read_exactly(s, 10);
    EXPECT_EQ(reply.substr(0, 2), std::string("\x05\x00", 2));
    send_all(s, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(read_all(s).starts_with("HTTP/1.1 200"));
}

TEST_F(LocalProxyTest, Socks5RefusalsReachTheClient) {
    NEED(kMicrosocks);
    auto up = start_microsocks("user", "pass");
    const auto good = start(state::ProxyKind::Socks5, up.port, "user", "pass");
    const auto bad_login = start(state::ProxyKind::Socks5, up.port, "user", "nope");
    // Reply code 1 with an all-zero IPv4 address and port: the answer when there is no more exact
    // code to pass on.
    const std::string general_failure("\x05\x01\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    struct Case {
        const char* name;
        std::uint16_t port;
        std::string greeting;
        bool log_in;
        std::string request;
        std::string expected;  // everything the client receives after the greeting exchange
    };
    // The proxy judges the first four rows itself: 05 ff when no usable method is offered, code 7
    // for a command other than connect, and a silent close for bytes it cannot read as SOCKS5 or
    // an address type it does not know. In the last row the client's own login succeeds, and the
    // upstream's refusal shows up as the answer to the request.
    const Case cases[] = {
        {"no credential offered", good, std::string("\x05\x01\x00", 3), false, "", std::string("\x05\xff", 2)},
        {"not SOCKS5", good, std::string("\x04\x01\x00", 3), false, "", ""},
        {"BIND", good, std::string("\x05\x01\x02", 3), true, std::string("\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 10),
         std::string("\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 10)},
        {"address type 2", good, std::string("\x05\x01\x02", 3), true, std::string("\x05\x01\x00\x02", 4), ""},
        {"upstream refuses the login", bad_login, std::string("\x05\x01\x02", 3), true,
         socks5_connect_request(origin_.port()), general_failure},
    };
    for (const auto& c : cases) {
        auto s = connect_to(io_, c.port);
        send_all(s, c.greeting);
        if (c.log_in) {
            EXPECT_EQ(read_exactly(s, 2), std::string("\x05\x02", 2)) << c.name;
            send_all(s, socks5_login(local_login_));
            EXPECT_EQ(read_exactly(s, 2), std::string("\x01\x00", 2)) << c.name;
            send_all(s, c.request);
        }
        // `read_all` returns at the end of the stream, so this also checks that the proxy closes
        // after refusing.
        EXPECT_EQ(read_all(s), c.expected) << c.name;
    }
}

TEST(LocalProxyStart, RefusesLoginsItCannotCarry) {
    util::WorkerPool pool{1};
    struct Case {
        state::ProxyKind kind;
        std::string user;
        std::string expected;  // empty: starts
    };
    // The SOCKS5 rows sit on both sides of the limit, 255 and 256 bytes. HTTP has no such limit
    // here, as the row with 1000 shows.
    const Case cases[] = {
        {state::ProxyKind::Https, "u", "Logins are only supported for HTTP and SOCKS5 proxies."},
        {state::ProxyKind::Socks4, "u", "Logins are only supported for HTTP and SOCKS5 proxies."},
        {state::ProxyKind::Socks5, std::string(256, 'u'), "SOCKS5 usernames and passwords can be at most 255 bytes."},
        {state::ProxyKind::Socks5, std::string(255, 'u'), ""},
        {state::ProxyKind::Http, std::string(1000, 'u'), ""},
    };
    for (const auto& c : cases) {
        auto started = proxy::start_local_proxy(pool.executor(), {"127.0.0.1", 1, c.kind, state::ProxyLogin{c.user, ""}});
        if (c.expected.empty()) {
            ASSERT_TRUE(started);
            // Stopped while the pool that serves it is still running.
            test::run_on(pool.executor(), started->stop());
        } else {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().display(), c.expected);
        }
    }
}

// The program ends its runtime first and drops its proxies after, and a worker's
// task may still hold one when the runtime goes; a proxy in the middle of a relay
// must go quietly either way.
TEST(LocalProxyLifetime, ARuntimeEndsUnderARunningProxy) {
    // Held open, so that the upstream is not what closes the tunnel in this test.
    CannedServer upstream("HTTP/1.1 200 Connection established\r\n\r\n", true);
    for (const bool held_by_a_task : {false, true}) {
        // Outside the inner block, so the client's socket outlives the runtime and can tell how
        // the tunnel ended.
        asio::io_context io;
        tcp::socket tunnel(io);
        {
            util::Runtime runtime{2, 1};
            auto started = proxy::start_local_proxy(runtime.network_executor(),
                                                    {"127.0.0.1", upstream.port(), state::ProxyKind::Http,
                                                     state::ProxyLogin{"user", "pass"}});
            ASSERT_TRUE(started) << started.error().display();
            // Optional, so that the test decides when this handle goes: after the shutdown in one
            // round, into a task before it in the other.
            std::optional<proxy::RunningProxy> running = *started;
            tunnel = connect_to(io, started->port());
            // The tunnel stands and the relay waits for bytes.
            send_all(tunnel, "CONNECT 127.0.0.1:1 HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_FALSE(read_head(tunnel).empty());
            if (held_by_a_task) {
                // The handle is passed by value and so lives in the coroutine's frame. The lambda
                // captures nothing, so it may go out of scope while the coroutine is still
                // suspended.
                auto parked = [](proxy::RunningProxy held) -> asio::awaitable<void> {
                    // Far longer than the test, so the handle is let go when the runtime drops the
                    // suspended task and not because the timer fired.
                    asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
                    co_await never.async_wait(asio::use_awaitable);
                    (void)held;
                };
                asio::co_spawn(runtime.executor(), parked(*std::move(running)), asio::detached);
                running.reset();
            }
            // The order under test: the runtime ends first, and the proxy handle is dropped after
            // it.
            runtime.shutdown();
            running.reset();
        }
        // Nothing is left to answer: the tunnel is closed, not hung.
        std::error_code ec;
        std::array<char, 16> byte;
        tunnel.read_some(asio::buffer(byte), ec);
        // Any error will do, as a closed connection may show up as an end or as a reset.
        EXPECT_TRUE(ec) << "the tunnel stayed open";
    }
}

}  // namespace

namespace {

TEST_F(LocalProxyTest, TheUpstreamGetsTheLoginAndConnectionHeadersInPlaceOfTheClients) {
    CannedServer upstream("HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\nKeep-Alive: 5\r\n\r\n");
    auto port = start(state::ProxyKind::Http, upstream.port(), "user", "");
    const std::string login = "Proxy-Authorization: Basic dXNlcjo=\r\n";
    // The client's credential and connection headers are taken out, and the upstream login and the
    // proxy's own pair are put at the end. A plain request asks for close, while a CONNECT asks
    // for keep-alive, since its connection is to become the tunnel.
    const std::pair<std::string, std::string> cases[] = {
        {"GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\nKeep-Alive: 300\r\nproxy-connection: keep-alive\r\n" +
             auth_line() + "\r\n",
         "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n" + login + "Proxy-Connection: close\r\nConnection: close\r\n\r\n"},
        {"CONNECT a.test:443 HTTP/1.1\r\nHost: a.test:443\r\n" + auth_line() + "\r\n",
         "CONNECT a.test:443 HTTP/1.1\r\nHost: a.test:443\r\n" + login +
             "Proxy-Connection: keep-alive\r\nConnection: keep-alive\r\n\r\n"},
    };
    for (const auto& [request, forwarded] : cases) {
        auto s = connect_to(io_, port);
        send_all(s, request);
        // Read to the end first: by then the upstream has surely received the request that is
        // compared next.
        std::string answer = read_all(s);
        EXPECT_EQ(upstream.last_head(), forwarded);
        if (request.starts_with("GET")) {
            // The answer's own connection headers give way to "Connection: close".
            EXPECT_EQ(answer, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        }
    }
}

}  // namespace

namespace {

// Web processes are started while the proxies run: none of them may get the
// listener, a client's connection or the logged-in tunnel to the upstream.
TEST_F(LocalProxyTest, AChildProcessInheritsNoneOfTheProxysSockets) {
    CannedServer upstream("HTTP/1.1 200 Connection established\r\n\r\n", /*hold_open=*/true);
    auto port = start(state::ProxyKind::Http, upstream.port(), "user", "pass");
    auto tunnel = connect_to(io_, port);
    send_all(tunnel, connect(443));
    EXPECT_TRUE(read_head(tunnel).starts_with("HTTP/1.1 200"));

    // Collected by inode, which names the same socket in every process; a descriptor number would
    // mean nothing in the child.
    const auto proxy_sockets = test::tcp_socket_inodes(port, upstream.port());
    // Without this check an empty set would let the loop below pass while proving nothing.
    ASSERT_GE(proxy_sockets.size(), 3u) << "the listener, the client's connection and the upstream's";
    for (const auto& inode : test::child_socket_inodes()) {
        EXPECT_FALSE(proxy_sockets.contains(inode)) << "the child got the proxy's socket " << inode;
    }
}

}  // namespace

namespace {

// Another local user can connect without the credential; what such clients make
// the proxy hold is bounded, and the engine still gets through.
TEST_F(LocalProxyTest, ClientsWithoutTheCredentialAreBoundedAndTheEngineStillGetsThrough) {
    CannedServer upstream("HTTP/1.1 204 No Content\r\n\r\n");
    proxy::ProxyLimits limits;
    // Eight may wait at a time, and one that has waited less than the grace is not yet ended to
    // make room. Forty connect below.
    limits.waiting_clients = 8;
    limits.waiting_grace = std::chrono::milliseconds(100);
    auto port = start(state::ProxyKind::Http, upstream.port(), "user", "pass", limits);
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 40; ++i) {
        // Each sends a request line and a header but no blank line, so it stays in the waiting
        // state without showing a credential.
        idle.push_back(connect_to(io_, port));
        std::error_code ec;  // the proxy may already have ended it
        asio::write(idle.back(), asio::buffer(std::string_view("GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n")), ec);
    }
    // Sockets the proxy holds: its listener and those it has not ended (a closed one
    // lingers in the table with no inode).
    auto proxy_held = [&] {
        auto sockets = test::tcp_socket_inodes(port);
        sockets.erase("0");
        return sockets.size();
    };
    // Once all of them have waited longer than the grace, the next client ends the oldest.
    test::eventually([&] { return proxy_held() >= 1 + idle.size(); });
    // Time passes on purpose: the grace is the limit under test.
    std::this_thread::sleep_for(limits.waiting_grace);
    // Arrives when all forty are past the grace, so room is made for it, and its credential gets
    // it through to the upstream.
    auto engine = connect_to(io_, port);
    send_all(engine, "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n" + auth_line() + "\r\n");
    EXPECT_TRUE(read_all(engine).starts_with("HTTP/1.1 204"));

    std::size_t held = 0;
    // Connections are ended in the background, so the count is polled until it is down to the
    // listener and eight clients, nine in all.
    test::eventually([&] {
        held = proxy_held();
        return held <= 1 + limits.waiting_clients;
    });
    // Must hold before the read below, which would otherwise wait on a connection that is still
    // open.
    ASSERT_LE(held, 1 + limits.waiting_clients);
    // The longest waiting was ended first.
    EXPECT_EQ(read_all(idle.front()), "");
}

// Connections must never take the descriptors the store and the engine need.
TEST_F(LocalProxyTest, ConnectionsLeaveTheDescriptorReserveAlone) {
    CannedServer upstream("HTTP/1.1 204 No Content\r\n\r\n");
    proxy::ProxyLimits limits;
    // Set far above the 120 clients, so that the descriptor reserve is the limit that acts.
    limits.waiting_clients = 1000;
    limits.descriptor_reserve = 150;
    auto port = start(state::ProxyKind::Http, upstream.port(), "user", "pass", limits);

    std::size_t open_now = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open_now;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Leaves room for 300 more. The test's own 121 client sockets leave 179, so with 150 kept in
    // reserve the proxy can hold about 29. If it kept all its ends, about 58 would remain and the
    // 90 files below would not fit.
    lowered.rlim_cur = open_now + 300;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    std::vector<tcp::socket> idle;
    // Each connection costs two descriptors here, since the client and the proxy share this
    // process.
    for (int i = 0; i < 120; ++i) idle.push_back(connect_to(io_, port));
    // Clients are accepted in order: once this one is dealt with, so are the others.
    auto last = connect_to(io_, port);
    send_all(last, "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n" + auth_line() + "\r\n");
    (void)read_all(last);

    std::vector<int> files;
    for (int i = 0; i < 90; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Stops at the first failure, so the count below shows how far the reserve reached.
        if (fd < 0) break;
        files.push_back(fd);
    }
    EXPECT_EQ(files.size(), 90u) << "the proxy took the reserve";
    for (int fd : files) ::close(fd);
    // Frees the connections before the process-wide limit is put back for the tests that follow.
    idle.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace

namespace {

// Whether the other side ends the connection within a few seconds (a tunnel that
// should not exist would keep it open).
bool ends_soon(tcp::socket& s) {
    pollfd p{s.native_handle(), POLLIN, 0};
    // Zero means that five seconds passed with neither data nor an end.
    if (::poll(&p, 1, 5000) != 1) return false;
    char c;
    // Zero is an orderly end and a negative value an error; a waiting byte makes the answer false.
    // Peeking leaves that byte in the stream.
    return ::recv(s.native_handle(), &c, 1, MSG_PEEK) <= 0;
}

// The proxy's log lines while it lives.
class ProxyLog {
public:
    // Replaces the program's logger with one that writes into `text_`, at debug level so that the
    // quieter lines are caught too.
    ProxyLog() { log::init("debug", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)); }
    // Puts the usual logger back before `text_` is destroyed, as proxies that outlive this object
    // may still log.
    ~ProxyLog() { log::init(log::default_filter, false); }
    // The line may be written just after the client sees the connection end.
    bool shows(const std::string& line) {
        // Looks 200 times, 10 ms apart, so it gives up after about two seconds.
        for (int i = 0; i < 200; ++i) {
            if (text_.str().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::ostringstream text_;
};

TEST_F(LocalProxyTest, AnInterimContinueAnswerLetsTheBodyFollowAndBothHeadsReachTheClient) {
    const std::string headers = "Host: a.test\r\nContent-Length: 4\r\nExpect: 100-continue\r\n";
    const std::string forwarded = "POST http://a.test/up HTTP/1.1\r\n" + headers +
                                  "Proxy-Authorization: Basic dXNlcjo=\r\nProxy-Connection: close\r\nConnection: close\r\n\r\n";
    // Each step waits for a number of bytes and then answers: the exact length of the forwarded
    // head first, then the four bytes of the body.
    ScriptedServer upstream({{forwarded.size(), "HTTP/1.1 100 Continue\r\n\r\n"},
                             {4, "HTTP/1.1 201 Created\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok"}},
                            ScriptedServer::Then::close);
    proxy::ProxyLimits limits;
    limits.answer = std::chrono::seconds(5);  // a proxy that loses the interim head fails soon
    auto port = start(state::ProxyKind::Http, upstream.port(), "user", "", limits);
    auto s = connect_to(io_, port);
    send_all(s, "POST http://a.test/up HTTP/1.1\r\n" + headers + auth_line() + "\r\n");
    // Read before the body is sent. A proxy that kept the interim head back would leave the client
    // and the upstream waiting for each other.
    EXPECT_EQ(read_head(s), "HTTP/1.1 100 Continue\r\n\r\n");
    send_all(s, "data");
    // The final head has its Connection header replaced by one at the end, while the interim head
    // above came through untouched.
    EXPECT_EQ(read_all(s), "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    EXPECT_EQ(upstream.received(), forwarded + "data");
}

// Answers that open no tunnel reach the client as the upstream wrote them, and the
// connection ends although the upstream keeps it open.
TEST_F(LocalProxyTest, ConnectAnswersThatOpenNoTunnelReachTheClientAsSent) {
    const std::string answers[] = {
        "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nnope!",
        "HTTP/1\r\n\r\n",                   // too short for a status: 0
        "HTTP/1.1 2xx Fine\r\n\r\n",         // not digits: 0
    };
    for (const auto& answer : answers) {
        CannedServer upstream(answer, /*hold_open=*/true);
        auto port = start(state::ProxyKind::Http, upstream.port(), "user", "pass");
        auto s = connect_to(io_, port);
        send_all(s, connect(443));
        // Reads just as many bytes as were sent, because the end of the connection is checked
        // separately and with a time limit.
        EXPECT_EQ(read_exactly(s, answer.size()), answer);
        EXPECT_TRUE(ends_soon(s)) << answer;
    }
}

TEST_F(LocalProxyTest, AnAnswerWithoutAStatusIsRelayedAsAFinalOne) {
    // "1x0" begins like an interim status but is no number, so it reads as 0 and counts as final:
    // its Connection header is replaced and the body follows.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1\r\nConnection: keep-alive\r\n\r\nbody", "HTTP/1\r\nConnection: close\r\n\r\nbody"},
        {"HTTP/1.1 1x0 Odd\r\n\r\nbody", "HTTP/1.1 1x0 Odd\r\nConnection: close\r\n\r\nbody"},
    };
    for (const auto& [answer, relayed] : cases) {
        CannedServer upstream(answer);
        auto port = start(state::ProxyKind::Http, upstream.port(), "user", "pass");
        auto s = connect_to(io_, port);
        send_all(s, get(80, "/"));
        EXPECT_EQ(read_all(s), relayed);
    }
}

// The upstream SOCKS5 proxy's answers, scripted byte for byte.
TEST_F(LocalProxyTest, Socks5UpstreamAnswersReachTheClientAsTheyShould) {
    const std::string greeting("\x05\x01\x02", 3);
    // Eleven bytes: version, a length of 4, the name, a length of 4 and the password. The script
    // below waits for this count.
    const std::string login("\x01\x04user\x04pass", 11);
    // A domain name stays a domain name: the upstream resolves it.
    const std::string request("\x05\x01\x00\x03\x06" "a.test\x00\x50", 13);
    const std::string general_failure("\x05\x01\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    const std::string refused("\x05\x05\x00\x01\x0a\x00\x00\x01\x04\x38", 10);
    const std::string bound_v4("\x05\x00\x00\x01\x0a\x00\x00\x01\x04\x38", 10);
    // Built from 4 fixed bytes, a 16-byte address and a 2-byte port. A relay that expected ten
    // bytes would cut it short.
    std::string bound_v6("\x05\x00\x00\x04", 4);
    for (int i = 0; i < 16; ++i) bound_v6.push_back(static_cast<char>(0x20 + i));
    bound_v6 += std::string("\x1f\x90", 2);
    using Step = ScriptedServer::Step;
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::string reply;  // what the client gets for its request
        bool relays;
        // Empty when the row checks no log line.
        std::string logged;
    };
    // The counts 3, 11 and 13 are the lengths of the greeting, login and request above. A row
    // whose script ends early stands for an upstream that refuses at that point. The login status
    // is judged by its second byte alone, so 05 00 is accepted like 01 00.
    const Case cases[] = {
        {"greeting answered 05 00", {{3, std::string("\x05\x00", 2)}}, general_failure, false,
         "SOCKS5 proxy: the proxy does not accept a username and password"},
        {"greeting answered 05 FF", {{3, std::string("\x05\xff", 2)}}, general_failure, false,
         "SOCKS5 proxy: the proxy does not accept a username and password"},
        {"login refused", {{3, std::string("\x05\x02", 2)}, {11, std::string("\x01\x01", 2)}}, general_failure, false,
         "SOCKS5 proxy: the proxy rejected the username or password"},
        {"login status 0 under another version byte",
         {{3, std::string("\x05\x02", 2)}, {11, std::string("\x05\x00", 2)}, {13, bound_v4}}, bound_v4, true, ""},
        {"connection refused, code 5",
         {{3, std::string("\x05\x02", 2)}, {11, std::string("\x01\x00", 2)}, {13, refused}}, refused, false,
         "the proxy refused the connection (code 5)"},
        {"bound IPv6 address", {{3, std::string("\x05\x02", 2)}, {11, std::string("\x01\x00", 2)}, {13, bound_v6}},
         bound_v6, true, ""},
        // Waits for more than the greeting: says nothing.
        {"silent upstream", {{100, ""}}, "", false, "proxy connection ended: timed out"},
    };
    proxy::ProxyLimits limits;
    // Short for the sake of the silent row, whose script waits for 100 bytes that never come.
    limits.socks5_negotiation = std::chrono::milliseconds(300);
    for (const auto& c : cases) {
        // Made before the proxy starts, so no line of its run is missed.
        ProxyLog log;
        ScriptedServer upstream(c.script);
        auto port = start(state::ProxyKind::Socks5, upstream.port(), "user", "pass", limits);
        auto s = connect_to(io_, port);
        send_all(s, std::string("\x05\x01\x02", 3));
        // This answer and the next come from the local proxy itself; the row with the silent
        // upstream expects them too.
        EXPECT_EQ(read_exactly(s, 2), std::string("\x05\x02", 2)) << c.name;
        send_all(s, socks5_login(local_login_));
        EXPECT_EQ(read_exactly(s, 2), std::string("\x01\x00", 2)) << c.name;
        send_all(s, request);
        if (c.relays) {
            EXPECT_EQ(read_exactly(s, c.reply.size()), c.reply) << c.name;
            // The upstream sends back what it gets once its script is done, so one "ping" proves
            // both directions of the relay.
            send_all(s, "ping");
            EXPECT_EQ(read_exactly(s, 4), "ping") << c.name;
            // The upstream saw its own login and not the client's local one, with the domain name
            // unresolved. Relayed bytes are not part of this record.
            EXPECT_EQ(upstream.received(), greeting + login + request) << c.name;
        } else {
            // For the silent row the length is 0 and this reads nothing; the check after it then
            // requires that no byte came before the end.
            EXPECT_EQ(read_exactly(s, c.reply.size()), c.reply) << c.name;
            EXPECT_TRUE(ends_soon(s)) << c.name;
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.shows(c.logged)) << c.name << ": " << c.logged;
        }
    }
}

}  // namespace
