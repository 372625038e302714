/*
 * Checks what a workspace's profile keeps, shares and applies, by loading pages from loopback
 * servers and reading back what the page or the server saw. Tabs opened with the same workspace
 * name share cookies, while another name starts empty and an incognito profile writes no files.
 * The proxy tests judge the route by the request target the proxy receives. Where a test changes a
 * profile's proxy or time zone, it closes the open tabs before it opens the next view.
 */
#include <filesystem>

#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// "/set" stores a cookie and a local storage item; other paths echo the request's Cookie header,
// or "none" without one. After "/set" the echo reads "visit=yes", as the attributes are not sent
// back. Max-Age makes it a persistent cookie rather than a session one, so a profile on disk has
// something to write.
HttpResponse cookie_site(const HttpRequest& r) {
    if (r.path == "/set") {
        return {"<html><body>set<script>localStorage.setItem('k', 'v')</script></body></html>",
                "text/html", {"Set-Cookie: visit=yes; Max-Age=3600; Path=/"}};
    }
    auto c = r.headers.find("cookie");
    return {"<html><body>" + (c == r.headers.end() ? std::string("none") : c->second) + "</body></html>"};
}

// Errors end the walk instead of throwing, so a folder that does not exist counts as 0 files.
std::size_t files_under(const std::filesystem::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        n += it->is_regular_file();
    }
    return n;
}

TEST_F(TabTest, AWorkspaceProxyCarriesThePagesTraffic) {
    LoopbackServer proxy([](const HttpRequest&) { return HttpResponse("<html><body>via proxy</body></html>"); });
    // Names under .invalid never resolve, so the page can load only if the proxy is the one asked
    // for it.
    WebviewSpec s = spec("proxied", "http://tarnix-proxy-test.invalid/page");
    s.proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    Webview& view = open(s);
    bool ok = false;
    ASSERT_TRUE(spin_until([&] { return loaded("tab-proxied", "http://tarnix-proxy-test.invalid/page", &ok); }));
    EXPECT_TRUE(ok);
    auto seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    // A client sends a proxy the whole URL as the target, where an origin server would get just
    // "/page".
    EXPECT_EQ(seen.front().target, "http://tarnix-proxy-test.invalid/page");
    EXPECT_EQ(eval(view, "document.body.textContent"), "\"via proxy\"");

    // The workspace drops its proxy: its next view connects directly.
    LoopbackServer direct([](const HttpRequest&) { return HttpResponse("<html><body>direct</body></html>"); });
    tabs.clear();
    WebviewSpec plain = spec("proxied", direct.url("/page"));
    plain.label = "tab-direct";
    Webview& second = open(plain);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-direct", direct.url("/page")); }));
    EXPECT_EQ(eval(second, "document.body.textContent"), "\"direct\"");
    // The proxy's list still holds the first view's requests, so each target is checked instead of
    // expecting an empty list.
    for (auto& r : proxy.requests()) EXPECT_TRUE(r.target.starts_with("http://tarnix-proxy-test.invalid/")) << r.target;
}

TEST_F(TabTest, TwoWorkspacesDoNotShareCookiesAndAPersistentOneKeepsThem) {
    LoopbackServer server(cookie_site);
    Webview& a = open(spec("a", server.url("/set")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-a", server.url("/set")); }));
    ASSERT_TRUE(a.navigate(server.url("/echo")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-a", server.url("/echo")); }));
    EXPECT_EQ(eval(a, "document.body.textContent"), "\"visit=yes\"");

    Webview& b = open(spec("b", server.url("/echo")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-b", server.url("/echo")); }));
    EXPECT_EQ(eval(b, "document.body.textContent"), "\"none\"");
    // A second tab of the first workspace shares its profile.
    WebviewSpec a2 = spec("a", server.url("/echo"));
    a2.label = "tab-a2";
    Webview& second = open(a2);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-a2", server.url("/echo")); }));
    EXPECT_EQ(eval(second, "document.body.textContent"), "\"visit=yes\"");
    // The cookie store may reach the disk after the load has ended, so the file is polled for.
    EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(root / "ws-a" / "data" / "cookies.sqlite"); }));
}

TEST_F(TabTest, AnIncognitoWorkspaceLeavesNothingOnDisk) {
    LoopbackServer server(cookie_site);
    WebviewSpec s = spec("private", server.url("/set"));
    s.incognito = true;
    std::filesystem::create_directories(s.data_folder);
    Webview& view = open(s);
    ASSERT_TRUE(spin_until([&] { return loaded("tab-private", server.url("/set")); }));
    ASSERT_TRUE(view.navigate(server.url("/echo")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-private", server.url("/echo")); }));
    EXPECT_EQ(eval(view, "document.body.textContent"), "\"visit=yes\"");  // the cookie lives in memory
    tabs.clear();
    spin_for(0.5);
    EXPECT_EQ(files_under(s.data_folder), 0u);
    // A persistent workspace gets this folder, as "ws-a/data" in the test above; an empty one
    // would pass the file count, so it is checked apart.
    EXPECT_FALSE(std::filesystem::exists(s.data_folder / "data"));
}

TEST_F(TabTest, AProfileWithOtherFixedParametersWaitsForItsLastViewToClose) {
    WebviewSpec tokyo = spec("tz");
    tokyo.timezone = "Asia/Tokyo";
    Webview& first = open(tokyo);
    EXPECT_EQ(eval(first, "Intl.DateTimeFormat().resolvedOptions().timeZone"), "\"Asia/Tokyo\"");

    WebviewSpec lima = spec("tz");
    lima.label = "tab-tz2";
    lima.timezone = "America/Lima";
    // Calls the factory directly to get at the error. The first view still holds the profile with
    // Tokyo's zone, so the same workspace with Lima's is refused rather than given the wrong zone.
    auto refused = factory->create(lima);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Webview);

    for (const char* folder : {"", "relative/ws"}) {
        WebviewSpec bad = spec("bad");
        bad.data_folder = folder;
        auto made = factory->create(bad);
        ASSERT_FALSE(made) << folder;
        // An unusable folder is Invalid, while the profile conflict above is Webview, so a caller
        // can tell a bad spec from one that may work later.
        EXPECT_EQ(made.error().kind(), ErrorKind::Invalid);
    }

    tabs.clear();
    // The very spec refused above is accepted once no view holds the profile.
    Webview& rebuilt = open(lima);
    EXPECT_EQ(eval(rebuilt, "Intl.DateTimeFormat().resolvedOptions().timeZone"), "\"America/Lima\"");
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

TEST_F(TabTest, ClearingBrowsingDataForgetsTheProfilesCookies) {
    LoopbackServer server(cookie_site);
    platform::Webview& view = open(spec("clear", server.url("/set")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-clear", server.url("/set")); }));
    // Empty until the callback runs, then holds its result: the wait below proves that clearing
    // ended, the assert after it that it succeeded. Navigating earlier could still send the old
    // cookie.
    std::optional<Result<void>> cleared;
    ASSERT_TRUE(view.clear_browsing_data([&](Result<void> r) { cleared = std::move(r); }));
    ASSERT_TRUE(spin_until([&] { return cleared.has_value(); }));
    ASSERT_TRUE(*cleared);
    ASSERT_TRUE(view.navigate(server.url("/echo")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-clear", server.url("/echo")); }));
    EXPECT_EQ(eval(view, "document.body.textContent"), "\"none\"");
}

TEST_F(TabTest, TheColourSchemeReachesThePage) {
    platform::Webview& view = open(spec("scheme"));
    ASSERT_TRUE(view.set_preferred_color_scheme(1));
    // The page is asked again until it agrees, as the setting may reach it after the call returns.
    // Going from 1 to 0 on the same view shows that an open page follows the change both ways.
    EXPECT_TRUE(spin_until([&] { return eval(view, "matchMedia('(prefers-color-scheme: dark)').matches") == "true"; }, 5));
    ASSERT_TRUE(view.set_preferred_color_scheme(0));
    EXPECT_TRUE(spin_until([&] { return eval(view, "matchMedia('(prefers-color-scheme: dark)').matches") == "false"; }, 5));
}

}  // namespace
}  // namespace tarnix::test

#include "proxy/local_proxy.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

namespace tarnix::test {
namespace {

// The workspace's local forwarding proxy between the view and an upstream that
// wants a login: the view presents the local proxy's own credential.
TEST_F(TabTest, AViewLogsInToItsLocalForwardingProxy) {
    // Answers with a page whether or not the login is right, so a missing login shows up as the
    // text "no login" and not as a failed load.
    LoopbackServer upstream([](const HttpRequest& r) {
        auto auth = r.headers.find("proxy-authorization");
        bool logged_in = auth != r.headers.end() && auth->second == proxy::basic_credentials({"user", "pass"});
        return HttpResponse(std::string("<html><body>") + (logged_in ? "upstream login" : "no login") + "</body></html>");
    });
    util::WorkerPool pool{2};
    // Two logins are in play: the view gives this random one to the local proxy, which gives
    // "user" and "pass" to the upstream. Were the view's own login passed on instead, the page
    // would read "no login".
    const auto local_login = proxy::random_local_login();
    auto local = proxy::start_local_proxy(
        pool.executor(),
        state::UpstreamProxy{"127.0.0.1", static_cast<std::uint16_t>(upstream.port()), state::ProxyKind::Http,
                             state::ProxyLogin{"user", "pass"}},
        {{}, local_login});
    ASSERT_TRUE(local);

    WebviewSpec s = spec("login", "http://tarnix-proxy-test.invalid/page");
    s.proxy_url = "http://127.0.0.1:" + std::to_string(local->port());
    s.proxy_login = platform::ProxyCredential{local_login.username, local_login.password};
    Webview& view = open(s);
    bool ok = false;
    ASSERT_TRUE(spin_until([&] { return loaded("tab-login", "http://tarnix-proxy-test.invalid/page", &ok); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(eval(view, "document.body.textContent"), "\"upstream login\"");
    // Every request the upstream got was the page's, none for the local proxy's own address.
    for (auto& r : upstream.requests()) EXPECT_TRUE(r.target.starts_with("http://tarnix-proxy-test.invalid/")) << r.target;
    // The view closes before the proxy it uses stops, and the stop runs on the pool, which is
    // declared before the proxy and so outlives it.
    tabs.clear();
    run_on(pool.executor(), local->stop());
}

}  // namespace
}  // namespace tarnix::test
