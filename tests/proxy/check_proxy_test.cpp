/*
 * Checks how a proxy test is reported to the user and how egress details reach the workspaces,
 * with a canned HTTP server playing the proxy or the look-up service. The first half calls
 * `check_proxy` directly and compares the JSON it answers. The second half runs a whole
 * application fixture: it points the egress service at the canned server, changes or refreshes
 * workspaces and reads the result from a state snapshot. The service has to be set before the
 * look-up it should serve is started.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.hpp"
#include "app/background/egress_refresh.hpp"
#include "proxy/proxy_fixtures.hpp"
#include "state/state_ops.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace tarnix;
using namespace tarnix::testing;
using nlohmann::json;

namespace {

// No Content-Length is given, so the body ends where the connection does.
std::string answer_with(const json& body) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.dump(); }

// The complete success answer; tests that need a variation change a copy of it.
const json kBerlin = {{"status", "success"}, {"query", "203.0.113.7"}, {"timezone", "Europe/Berlin"},
                      {"country", "Germany"}, {"city", "Berlin"}, {"countryCode", "DE"},
                      {"regionName", "Land Berlin"}, {"isp", "Example"}};

state::ProxyConfig http_proxy(std::uint16_t port) {
    state::ProxyConfig c;
    c.protocol = "http";
    c.host = "127.0.0.1";
    c.port = port;
    return c;
}

// The canned server stands in for the proxy: it answers the forwarded look-up itself.
json check(const std::string& answer, state::ProxyConfig config = {}, bool use_server = true) {
    util::WorkerPool pool{1};
    CannedServer server(answer);
    if (use_server) config = http_proxy(server.port());
    // The look-up host need not exist: an HTTP proxy is handed the full URL, and the canned server
    // answers in its place.
    return test::run_on(pool.executor(), app::check_proxy(proxy::LookupService{"geo.example", 80}, config));
}

TEST(CheckProxy, ASuccessNamesTheEgressAndItsPlace) {
    json a = check(answer_with(kBerlin));
    EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(a["message"], "Connected through 203.0.113.7 (Berlin, Germany)");
    EXPECT_EQ(a["timezone"], "Europe/Berlin");
    // The port is picked anew for every run, so the chain is compared up to it.
    EXPECT_TRUE(a["proxyChain"].get<std::string>().starts_with("http://127.0.0.1:"));
    EXPECT_EQ(a["egressIp"], "203.0.113.7");
    EXPECT_EQ(a["egressRegion"], "Land Berlin");
    EXPECT_EQ(a["egressCountryCode"], "DE");
    EXPECT_EQ(a["isp"], "Example");
}

TEST(CheckProxy, AnswersForEachKindOfOutcome) {
    json query_only = {{"status", "success"}, {"query", "198.51.100.1"}};
    // An empty city counts as a missing one: the message must read "(Japan)" and not "(, Japan)".
    json country_only = {{"status", "success"}, {"query", "198.51.100.1"}, {"city", ""}, {"country", "Japan"}};
    json bad_zone = kBerlin;
    // The service's answer is outside data. A value that is not a plain zone name must be dropped,
    // while the check itself still succeeds.
    bad_zone["timezone"] = "Europe/Berlin\";alert(1)//";
    struct Row {
        const char* name;
        std::string answer;
        bool ok;
        std::string message;
        json timezone;
    };
    const Row rows[] = {
        {"query only", answer_with(query_only), true, "Connected through 198.51.100.1", nullptr},
        {"country only", answer_with(country_only), true, "Connected through 198.51.100.1 (Japan)", nullptr},
        {"a timezone that is no name", answer_with(bad_zone), true, "Connected through 203.0.113.7 (Berlin, Germany)",
         nullptr},
        {"service refusal", answer_with({{"status", "fail"}, {"message", "private range"}}), false,
         "Proxy check failed: private range", nullptr},
        {"proxy refusal", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false,
         "Proxy check failed: the proxy rejected the username or password", nullptr},
    };
    for (const auto& row : rows) {
        json a = check(row.answer);
        EXPECT_EQ(a["ok"], row.ok) << row.name;
        EXPECT_EQ(a["message"], row.message) << row.name;
        // Reading a key from a non-const `json` yields null when it is absent, so a missing
        // timezone and an explicit null both pass.
        EXPECT_EQ(a["timezone"], row.timezone) << row.name;
    }
}

TEST(CheckProxy, ProxiesItCannotTryAreAnsweredAtOnce) {
    state::ProxyConfig socks4 = http_proxy(1);
    socks4.protocol = "socks4";
    // With `use_server` false the config is used as given; the canned server is started but not
    // pointed to.
    json a = check("", socks4, false);
    EXPECT_EQ(a["ok"], false);
    EXPECT_EQ(a["message"], "Proxy check failed: this proxy type can't be checked yet");

    state::ProxyConfig bad = http_proxy(1);
    bad.host = "bad host";
    a = check("", bad, false);
    EXPECT_EQ(a["ok"], false);
    EXPECT_TRUE(a["message"].get<std::string>().starts_with("Proxy address: ")) << a;
}

struct EgressApp : test::AppFixture {
    std::string active_id() { return ok("getInitial", json::array())["state"]["activeWorkspaceId"]; }
    // Reads from a fresh snapshot on every call, so it can be polled. An unknown id gives JSON
    // null, on which a look-up by key gives null again.
    json workspace(const std::string& id) {
        auto state = app::snapshot_state(*app);
        auto* ws = state::find_workspace(state, id);
        return ws ? json(state::workspace_to_json_value(*ws)) : json();
    }
};

TEST(EgressRefresh, ACheckedProxyGivesTheWorkspaceItsEgressAndTimezone) {
    EgressApp shell;
    CannedServer server(answer_with(kBerlin));
    // Set before the update below, because giving the workspace a proxy is what starts the
    // look-up.
    shell.app->egress().set_service(proxy::LookupService{"geo.example", 80});
    const std::string id = shell.active_id();
    json proxy = {{"protocol", "http"}, {"host", "127.0.0.1"}, {"port", server.port()}};
    ASSERT_TRUE(shell.call("updateWorkspace", {id, {{"proxy", proxy}}}));
    // The call returns before the look-up is done, so the status has to be waited for.
    ASSERT_TRUE(shell.eventually([&] { return shell.workspace(id)["proxyStatus"].is_object(); }));
    json status = shell.workspace(id)["proxyStatus"];
    EXPECT_EQ(status["connectionIp"], "203.0.113.7");
    EXPECT_EQ(status["timezoneDetected"], "Europe/Berlin");
    EXPECT_EQ(status["healthErrors"], 0);

    json checked = shell.ok("checkProxy", {proxy});
    EXPECT_EQ(checked["ok"], true);
}

TEST(EgressRefresh, WorkspacesWithoutProxyShareOneDirectLookUp) {
    EgressApp shell;
    CannedServer server(answer_with(kBerlin));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(shell.call("createWorkspace", {json{{"name", "W"}}}));
    // Here the canned server is the service itself, reached without a proxy. It is named after the
    // workspaces are made, just before the refresh that is counted.
    shell.app->egress().set_service(proxy::LookupService{"127.0.0.1", server.port()});
    // Without a workspace id the refresh covers all of them.
    test::run_on(shell.runtime.executor(), app::refresh_egress(*shell.app, std::nullopt));
    // Three workspaces, the first one and the two created above, are served by a single request.
    EXPECT_EQ(server.requests(), 1);
    auto state = app::snapshot_state(*shell.app);
    ASSERT_EQ(state.workspaces.size(), 3u);
    for (const auto& ws : state.workspaces) {
        ASSERT_TRUE(ws.proxy_status) << ws.id;
        EXPECT_EQ(ws.proxy_status->connection_ip, "203.0.113.7");
        EXPECT_TRUE(ws.proxy_status->connection_local);
    }
}

}  // namespace
