#include <gtest/gtest.h>

#include "webview_manager/webview_params.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;

namespace {

state::ProxyConfig proxy(std::string host) {
    state::ProxyConfig p;
    p.protocol = "socks5";
    p.host = std::move(host);
    p.port = 1080;
    p.timezone_manual = "Asia/Tokyo";
    p.timezone = "Europe/Paris";
    return p;
}

}  // namespace

TEST(WebviewParams, FromTheWorkspaceFieldByField) {
    EXPECT_EQ(fnv1a_32(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a_32("a"), 0xE40C292Cu);
    EXPECT_EQ(fnv1a_32("foobar"), 0xBF9CF968u);

    state::Workspace plain;
    plain.id = "foobar";
    auto p = webview_params(plain);
    EXPECT_FALSE(p.proxy);
    EXPECT_FALSE(p.timezone);
    EXPECT_FALSE(p.locale);
    EXPECT_EQ(p.canvas_seed, 0xBF9CF968u) << "no fingerprint record: canvas noise on";
    EXPECT_TRUE(p.block_webrtc) << "no fingerprint record: WebRTC blocked";
    EXPECT_FALSE(p.incognito);

    state::Workspace ws = plain;
    ws.proxy = proxy(" proxy.test ");
    ws.locale = "";
    ws.fingerprint = state::Fingerprint{.block_web_rtc = false, .canvas_noise = false};
    ws.incognito = true;
    p = webview_params(ws);
    ASSERT_TRUE(p.proxy);
    EXPECT_EQ(p.proxy->host, " proxy.test ") << "copied as it is";
    EXPECT_FALSE(p.proxy->timezone_manual) << "the timezone has its own field";
    EXPECT_FALSE(p.proxy->timezone);
    EXPECT_EQ(p.timezone, "Asia/Tokyo");
    EXPECT_FALSE(p.locale) << "an empty locale is none";
    EXPECT_FALSE(p.canvas_seed);
    EXPECT_FALSE(p.block_webrtc);
    EXPECT_TRUE(p.incognito);

    // A blank host is no proxy, and its timezones do not count.
    ws.proxy = proxy(" \t");
    ws.timezone = "America/Lima";
    ws.locale = "pt-BR";
    p = webview_params(ws);
    EXPECT_FALSE(p.proxy);
    EXPECT_EQ(p.timezone, "America/Lima");
    EXPECT_EQ(p.locale, "pt-BR");
}

TEST(WebviewParams, AnyChangedFieldMakesThemDiffer) {
    state::Workspace ws;
    ws.id = "ws1";
    ws.proxy = proxy("proxy.test");
    const auto base = webview_params(ws);
    std::function<void(state::Workspace&)> changes[] = {
        [](state::Workspace& w) { w.proxy->password = "other"; },
        [](state::Workspace& w) { w.proxy->timezone_manual = "Africa/Cairo"; },
        [](state::Workspace& w) { w.locale = "fr-FR"; },
        [](state::Workspace& w) { w.fingerprint = state::Fingerprint{.block_web_rtc = true, .canvas_noise = false}; },
        [](state::Workspace& w) { w.fingerprint = state::Fingerprint{.block_web_rtc = false, .canvas_noise = true}; },
        [](state::Workspace& w) { w.incognito = true; },
        [](state::Workspace& w) { w.id = "ws2"; },
    };
    int n = 0;
    for (auto& change : changes) {
        state::Workspace w = ws;
        change(w);
        EXPECT_FALSE(webview_params(w) == base) << n++;
    }
    // A proxy timezone under a manual one changes nothing.
    state::Workspace w = ws;
    w.proxy->timezone = "Africa/Cairo";
    EXPECT_TRUE(webview_params(w) == base);
}

TEST(TabWebviewRequest, CarriesTheTabAndItsWorkspaceSettings) {
    state::Workspace ws;
    ws.id = "ws1";
    ws.locale = "de-DE";
    state::Tab t;
    t.id = "t1";
    t.url = "https://example.test/";
    auto r = tab_webview_request(t, ws);
    EXPECT_EQ(r.tab_id, "t1");
    EXPECT_EQ(r.workspace_id, "ws1");
    EXPECT_EQ(r.url, "https://example.test/");
    EXPECT_TRUE(r.params == webview_params(ws));
    EXPECT_FALSE(r.muted);
    t.muted = true;
    EXPECT_TRUE(tab_webview_request(t, ws).muted);
    t.muted = false;
    ws.muted = true;
    EXPECT_TRUE(tab_webview_request(t, ws).muted);
}
