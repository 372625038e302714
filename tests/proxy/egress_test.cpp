/*
 * Checks the egress look-up from both ends: the request going out directly or through a proxy, and
 * the reading of the answer that comes back. The fixture's `lookup` runs the coroutine on a small
 * worker pool and blocks until it has a result. Canned servers cover the fixed answers, and the
 * real tinyproxy and microsocks cover logins when they are installed. `read_lookup_answer` is then
 * tested alone, on raw bytes.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "proxy/egress.hpp"
#include "proxy/proxy_fixtures.hpp"
#include "store/temp_dir.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace tarnix;
using namespace tarnix::testing;
using state::ProxyKind;
using state::ProxyLogin;
using state::UpstreamProxy;

namespace {

// There is no Content-Length, so the reader must wait for the connection to close before it knows
// the body is whole. The time-out test below depends on this.
const std::string kSuccess =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
    R"({"status":"success","query":"203.0.113.7","timezone":"Europe/Berlin","country":"Germany","city":"Berlin"})";

class EgressTest : public ::testing::Test {
protected:
    Result<nlohmann::json> lookup(std::optional<UpstreamProxy> proxy, std::uint16_t service_port,
                                  proxy::ProbeOptions options = {}) {
        // Blocks the test's thread until the look-up ends, while the pool does the work.
        return test::run_on(pool_.executor(),
                            proxy::lookup_egress(std::move(proxy), {"127.0.0.1", service_port}, options));
    }
    util::WorkerPool pool_{2};
    TempDir dir_;
};

TEST_F(EgressTest, TheLookUpGoesStraightOrThroughEachKindOfProxy) {
    CannedServer service(kSuccess);
    auto direct = lookup(std::nullopt, service.port());
    ASSERT_TRUE(direct) << direct.error().display();
    EXPECT_EQ((*direct)["query"], "203.0.113.7");
    EXPECT_TRUE(service.last_head().starts_with("GET /json/?fields=status,message,query,timezone,country,"));

    // A missing binary leaves this part out without failing or skipping the test; the direct
    // look-up above has been checked by then.
    if (::access(kTinyproxy, X_OK) == 0) {
        auto tiny = start_tinyproxy(dir_.path(), "user", "pass");
        auto through = lookup(UpstreamProxy{"127.0.0.1", tiny.port, ProxyKind::Http, ProxyLogin{"user", "pass"}},
                              service.port());
        ASSERT_TRUE(through) << through.error().display();
        auto refused = lookup(UpstreamProxy{"127.0.0.1", tiny.port, ProxyKind::Http, ProxyLogin{"user", "x"}},
                              service.port());
        ASSERT_FALSE(refused);
        // tinyproxy refuses a login with 401, which only 407 would name as a login refusal.
        EXPECT_EQ(refused.error().display(), "unexpected answer: HTTP/1.0 401 Unauthorized");
    }
    if (::access(kMicrosocks, X_OK) == 0) {
        auto with_login = start_microsocks("user", "pass");
        auto open = start_microsocks("", "");
        struct Case {
            std::uint16_t port;
            std::optional<ProxyLogin> login;
            std::string error;
        };
        // The two failing rows differ in who refuses: without a login the proxy's demand is
        // reported, with a wrong one its rejection is.
        const Case cases[] = {
            {with_login.port, ProxyLogin{"user", "pass"}, ""},
            {open.port, std::nullopt, ""},
            {with_login.port, std::nullopt, "the proxy wants a username and password"},
            {with_login.port, ProxyLogin{"user", "nope"}, "the proxy rejected the username or password"},
        };
        for (const auto& c : cases) {
            auto r = lookup(UpstreamProxy{"127.0.0.1", c.port, ProxyKind::Socks5, c.login}, service.port());
            if (c.error.empty()) {
                EXPECT_TRUE(r) << r.error().display();
            } else {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().display(), c.error);
            }
        }
    }
}

TEST_F(EgressTest, ProxiesThatCannotBeCheckedAreNeverContacted) {
    for (auto kind : {ProxyKind::Socks4, ProxyKind::Https}) {
        // Nothing is set up on port 1. An attempt to connect would give a connection error in
        // place of this text.
        auto r = lookup(UpstreamProxy{"127.0.0.1", 1, kind, std::nullopt}, 1);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "this proxy type can't be checked yet");
    }
}

TEST_F(EgressTest, OversizedAndEndlessAnswersAreRefused) {
    // Two bytes more than the limit even without the head. Leading blanks are valid in JSON, so
    // without the size check the body would parse as `{}`.
    CannedServer big("HTTP/1.1 200 OK\r\n\r\n" + std::string(proxy::kMaxLookupAnswer, ' ') + "{}");
    auto r = lookup(std::nullopt, big.port());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "the answer is too large");

    CannedServer endless(kSuccess, /*hold_open=*/true);
    proxy::ProbeOptions quick;
    // The endless server sends its complete answer but keeps the connection open, so only this
    // limit ends the wait.
    quick.limit = std::chrono::milliseconds(200);
    auto t = lookup(std::nullopt, endless.port(), quick);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().display(), "timed out");
}

TEST(LookupAnswer, ReadsStatusLineAndBody) {
    struct Row {
        std::string bytes;
        std::string error;  // empty: success
    };
    // A redirect is reported and not followed. Empty input gives an empty status line, hence the
    // message that stops after the colon. A refusal passes on its message if that is a string; a
    // number, or a body that is no object, gives the general text.
    const Row rows[] = {
        {kSuccess, ""},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", "the proxy rejected the username or password"},
        {"HTTP/1.1 302 Found\r\nLocation: x\r\n\r\n", "unexpected answer: HTTP/1.1 302 Found"},
        {"", "unexpected answer: "},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"fail\",\"message\":\"private range\"}", "private range"},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"fail\",\"message\":3}", "the lookup failed"},
        {"HTTP/1.1 200 OK\r\n\r\n[1]", "the lookup failed"},
    };
    for (const auto& row : rows) {
        auto r = proxy::read_lookup_answer(row.bytes);
        if (row.error.empty()) {
            EXPECT_TRUE(r) << row.bytes;
        } else {
            ASSERT_FALSE(r) << row.bytes;
            EXPECT_EQ(r.error().display(), row.error);
        }
    }
    auto not_json = proxy::read_lookup_answer("HTTP/1.1 200 OK\r\n\r\nnot json");
    ASSERT_FALSE(not_json);
    // The kind is compared and not the text, which carries the JSON parser's own wording.
    EXPECT_EQ(not_json.error().kind(), ErrorKind::Json);
}

}  // namespace
