#include <gtest/gtest.h>

#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using tarnix::test::ManagerFixture;

namespace {

struct Creation : ManagerFixture {};

nlohmann::json built_spec(platform::headless::HeadlessPlatform& engine, const std::string& label) {
    for (auto& c : engine.calls_of("main")) {
        if (c.op == "add_child_webview" && c.args["label"] == label) return c.args;
    }
    return nullptr;
}

state::ProxyConfig proxy(std::string protocol, std::string host, std::uint16_t port, std::string user = "",
                         std::string password = "") {
    state::ProxyConfig c;
    c.protocol = std::move(protocol);
    c.host = std::move(host);
    c.port = port;
    c.username = std::move(user);
    c.password = std::move(password);
    return c;
}

}  // namespace

TEST(BrowserArgs, FollowTheProxyAndTheWebRtcSwitch) {
    const std::string base = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    struct Case {
        std::optional<WebviewProxy> proxy;
        bool webrtc;
        std::string expected;
    } cases[] = {
        {std::nullopt, false, base},
        {std::nullopt, true,
         base + " --webrtc-ip-handling-policy=default_public_interface_only"
                " --force-webrtc-ip-handling-policy=default_public_interface_only"},
        {WebviewProxy{"proxy.test", 8080, ProxyKind::Http}, false, base + " --proxy-server=http://proxy.test:8080"},
        {WebviewProxy{"10.0.0.1", 1080, ProxyKind::Socks5}, true,
         base + " --proxy-server=socks5://10.0.0.1:1080 --webrtc-ip-handling-policy=disable_non_proxied_udp"
                " --force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
        {WebviewProxy{"p.test", 1, ProxyKind::Socks4}, false, base + " --proxy-server=socks4://p.test:1"},
        {WebviewProxy{"p.test", 443, ProxyKind::Https}, false, base + " --proxy-server=https://p.test:443"},
    };
    for (auto& c : cases) EXPECT_EQ(content_browser_args(c.proxy, c.webrtc), c.expected);
}

TEST_F(Creation, BuildsInTheWorkspaceProfileAndRunsEveryStepInOrder) {
    auto r = request("t1");
    r.page_script = "/* noise */";
    r.muted = true;  // the workspace is muted, the tab is not
    r.params.timezone = "Asia/Tokyo";
    r.params.locale = "de-DE";
    r.params.block_webrtc = true;
    r.params.incognito = true;
    manager->set_profile_prefs({.save_passwords = false, .autofill_forms = true});
    ASSERT_TRUE(create(r));

    auto spec = built_spec(*engine, "tab-t1");
    ASSERT_FALSE(spec.is_null());
    EXPECT_EQ(spec["url"], "about:blank");
    EXPECT_EQ(spec["dataFolder"], (root / "profiles" / "ws1").string());
    EXPECT_TRUE(std::filesystem::is_directory(root / "profiles" / "ws1"));
    EXPECT_EQ(spec["incognito"], true);
    EXPECT_EQ(spec["blockWebRTC"], true);
    EXPECT_EQ(spec["browserArgs"], content_browser_args(std::nullopt, true));
    EXPECT_TRUE(spec["proxyUrl"].is_null());
    EXPECT_EQ(spec["initScripts"], nlohmann::json::parse(R"([{"source":"/* noise */","mainFrameOnly":false}])"));
    EXPECT_EQ(spec["timezone"], "Asia/Tokyo");
    EXPECT_EQ(spec["bounds"], nlohmann::json::parse("[56,44,1224,776]"));

    EXPECT_EQ(ops_of("tab-t1"), (std::vector<std::string>{
                                    "set_visible",
                                    "install_page_events",
                                    "install_context_menu",
                                    "set_muted",
                                    "call_cdp Emulation.setTimezoneOverride",
                                    "call_cdp Emulation.setLocaleOverride",
                                    "call_cdp Emulation.setUserAgentOverride",
                                    "watch_attached_targets",
                                    "call_cdp Target.setAutoAttach",
                                    "list_extensions",  // the profile brought in line with no user extensions
                                    "set_autofill",
                                    "navigate",
                                }));
    auto calls = engine->calls_of("tab-t1");
    EXPECT_EQ(calls[6].args["params"], nlohmann::json::parse(R"({"userAgent":"","acceptLanguage":"de-DE"})"));
    EXPECT_EQ(calls[8].args["params"],
              nlohmann::json::parse(R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})"));
    EXPECT_EQ(calls[10].args, nlohmann::json::parse(R"({"savePasswords":false,"autofill":true})"));

    auto view = engine->view("tab-t1");
    EXPECT_FALSE(view->visible);
    EXPECT_TRUE(view->muted);
    EXPECT_EQ(view->url, "https://example.test/");
    EXPECT_TRUE(run(manager->tab_webview("t1")).has_value());

    // Frames that attach later get the same commands in their own session.
    ASSERT_TRUE(engine->attach_target("tab-t1", "S1"));
    std::vector<std::string> in_session;
    for (auto& c : engine->calls_of("tab-t1")) {
        if (c.op == "call_cdp_for_session") in_session.push_back(c.args["method"]);
    }
    EXPECT_EQ(in_session, (std::vector<std::string>{"Emulation.setTimezoneOverride", "Emulation.setLocaleOverride",
                                                    "Emulation.setUserAgentOverride", "Target.setAutoAttach",
                                                    "Runtime.runIfWaitingForDebugger"}));
}

TEST_F(Creation, WithoutTimezoneOrLocaleSendsNoOverridesAndLogsNothing) {
    ASSERT_TRUE(create(request("t1")));
    EXPECT_EQ(ops_of("tab-t1"),
              (std::vector<std::string>{"set_visible", "install_page_events", "install_context_menu", "list_extensions",
                                        "set_autofill", "navigate"}));
    EXPECT_TRUE(log_lines("overrides").empty());
}

TEST_F(Creation, RetriesARefusedBuildUpToTwentyFourAttempts) {
    engine->refuse_creations(23, "profile in use");
    ASSERT_TRUE(create(request("t1")));
    auto lines = log_lines("profile still busy, retrying");
    ASSERT_EQ(lines.size(), 23u);
    for (int i = 0; i < 23; ++i) {
        EXPECT_NE(lines[i].find(" INFO tarnix_browser::webview_manager: profile still busy, retrying (" +
                                std::to_string(i + 1) + "): profile in use"),
                  std::string::npos)
            << lines[i];
    }

    engine->refuse_creations(24, "profile in use");
    auto failed = create(request("t2"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Webview);
    EXPECT_EQ(failed.error().display(), "This profile could not be opened: profile in use");
    EXPECT_EQ(log_lines("profile still busy, retrying").size(), 46u);
    EXPECT_FALSE(run(manager->tab_webview("t2")).has_value());
    EXPECT_FALSE(engine->view("tab-t2").has_value());
}

TEST_F(Creation, ProxyEndpointsReachTheBuilder) {
    // A password without a username goes to the engine directly.
    auto r = request("t1");
    r.params.proxy = proxy("socks5", "10.0.0.1", 1080, "", "secret");
    ASSERT_TRUE(create(r));
    auto spec = built_spec(*engine, "tab-t1");
    EXPECT_EQ(spec["proxyUrl"], "socks5://10.0.0.1:1080");
    EXPECT_EQ(spec["browserArgs"], content_browser_args(WebviewProxy{"10.0.0.1", 1080, ProxyKind::Socks5}, false));

    // A host that does not form an address: refused before any webview is built.
    auto bad = request("t2");
    bad.params.proxy = proxy("http", "bad host", 8080);
    auto refused = create(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Invalid);
    EXPECT_EQ(refused.error().display().rfind("Proxy address: ", 0), 0u) << refused.error().display();
    EXPECT_TRUE(built_spec(*engine, "tab-t2").is_null());
    EXPECT_EQ(engine->count("main", "add_child_webview"), 1u);

    // A login goes through the workspace's local forwarding proxy, on the loopback
    // interface, with a credential of its own for the webview.
    auto login = request("t3");
    login.params.proxy = proxy("http", "proxy.test", 8080, "user", "pw");
    ASSERT_TRUE(create(login));
    auto local = built_spec(*engine, "tab-t3");
    const std::string local_url = local["proxyUrl"];
    EXPECT_TRUE(local_url.starts_with("http://127.0.0.1:")) << local_url;
    EXPECT_EQ(local_url.find("pw"), std::string::npos);
    EXPECT_EQ(local["proxyLogin"], true);

    // The workspace's next webview reuses it; once its webviews close, a new one starts.
    auto again = request("t4");
    again.params = login.params;
    ASSERT_TRUE(create(again));
    EXPECT_EQ(built_spec(*engine, "tab-t4")["proxyUrl"], local_url);
    run(manager->close_workspace_webviews(login.workspace_id));
    auto fresh = request("t5");
    fresh.params = login.params;
    ASSERT_TRUE(create(fresh));
    EXPECT_NE(built_spec(*engine, "tab-t5")["proxyUrl"], local_url);

    // Kinds the local proxy cannot carry a login for are refused; without a login they go straight.
    auto https = request("t6", "ws-https");
    https.params.proxy = proxy("https", "proxy.test", 443, "user", "pw");
    auto refused_login = create(https);
    ASSERT_FALSE(refused_login);
    EXPECT_EQ(refused_login.error().display(), "Logins are only supported for HTTP and SOCKS5 proxies.");
    https.params.proxy = proxy("https", "proxy.test", 443);
    ASSERT_TRUE(create(https));
    EXPECT_EQ(built_spec(*engine, "tab-t6")["proxyUrl"], "https://proxy.test:443");
}

TEST_F(Creation, AWorkspaceIdThatLeavesTheProfilesFolderIsRefused) {
    const std::vector<std::string> ids = {"..", ".", "", "a/b", "/etc", std::string("x\0y", 3), std::string(256, 'w')};
    for (const auto& id : ids) {
        auto refused = create(request("t-bad", id));
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().kind(), ErrorKind::Invalid) << id;
    }
    EXPECT_EQ(engine->count("main", "add_child_webview"), 0u);
    EXPECT_FALSE(std::filesystem::exists(root / "profiles" / "a"));
    // Dots and other bytes inside one name are fine.
    ASSERT_TRUE(create(request("t-ok", "..ws.1 ~$")));
    EXPECT_TRUE(std::filesystem::is_directory(root / "profiles" / "..ws.1 ~$"));
}

TEST_F(Creation, LostHandlersAndFailedNavigationTakeTheWebviewAway) {
    struct Case {
        const char* op;
        ErrorKind kind;
        const char* text;
    } cases[] = {
        {"install_page_events", ErrorKind::Webview, "This tab could not be opened: no receiver"},
        {"navigate", ErrorKind::Framework, "no receiver"},
    };
    int n = 0;
    for (auto& c : cases) {
        std::string tab = "t" + std::to_string(++n);
        engine->fail_next(c.op, 1, "no receiver");
        auto r = create(request(tab));
        ASSERT_FALSE(r) << c.op;
        EXPECT_EQ(r.error().kind(), c.kind) << c.op;
        EXPECT_EQ(r.error().display(), c.text) << c.op;
        EXPECT_FALSE(run(manager->tab_webview(tab)).has_value()) << c.op;
        EXPECT_FALSE(engine->view("tab-" + tab).has_value()) << c.op;
    }
}

TEST_F(Creation, ARefusedAddressLeavesAHiddenBlankWebview) {
    for (std::string address : {"about:config", "not a url", ""}) {
        std::string tab = "t" + std::to_string(address.size());
        auto r = create(request(tab, "ws1", address));
        ASSERT_FALSE(r) << address;
        EXPECT_EQ(r.error().display(), "Empty address");
        auto view = engine->view("tab-" + tab);
        ASSERT_TRUE(view) << address;
        EXPECT_FALSE(view->visible);
        EXPECT_EQ(view->url, "about:blank");
        EXPECT_TRUE(run(manager->tab_webview(tab)).has_value());
    }
    ASSERT_TRUE(create(request("blank", "ws1", "about:blank")));
    EXPECT_EQ(engine->view("tab-blank")->url, "about:blank");
    EXPECT_EQ(engine->count("tab-blank", "navigate"), 1u);
}

TEST_F(Creation, ARefusedOverrideIsLoggedAndCreationGoesOn) {
    engine->answer_cdp("Emulation.setTimezoneOverride", std::unexpected(AppError::webview("Invalid timezone ID")));
    auto r = request("t1");
    r.params.timezone = "Mars/Olympus";
    ASSERT_TRUE(create(r));
    auto failed = log_lines("Emulation.setTimezoneOverride failed: Invalid timezone ID");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find(" WARN tarnix_browser::emulation: "), std::string::npos);
    auto summary = log_lines("overrides: ");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NE(summary[0].find(" WARN tarnix_browser::webview_manager: overrides: "
                              "Emulation.setTimezoneOverride: Invalid timezone ID"),
              std::string::npos)
        << summary[0];
    EXPECT_EQ(engine->view("tab-t1")->url, "https://example.test/");
}

TEST_F(Creation, StartsInsideTheContentAreaOfTheWindow) {
    manager->update_layout([](ContentLayout& l) {
        l.origin_x = 100;
        l.origin_y = 50;
        l.inset_right = 20;
        l.inset_bottom = 10;
    });
    engine->set_window_size("main", 2000, 1200, 2);  // 1000 x 600 logical
    ASSERT_TRUE(create(request("t1")));
    EXPECT_EQ(built_spec(*engine, "tab-t1")["bounds"], nlohmann::json::parse("[100,50,880,540]"));
    // A window with a side below one pixel counts as 1280 x 820.
    engine->set_window_size("main", 0, 600, 1);
    ASSERT_TRUE(create(request("t2")));
    EXPECT_EQ(built_spec(*engine, "tab-t2")["bounds"], nlohmann::json::parse("[100,50,1160,760]"));
    // Never below one pixel.
    manager->update_layout([](ContentLayout& l) { l.origin_x = 5000; });
    ASSERT_TRUE(create(request("t3")));
    EXPECT_EQ(built_spec(*engine, "tab-t3")["bounds"][2], 1);
    // An unreadable size ends the creation with its error.
    engine->fail_window_size("main", "no surface");
    auto r = create(request("t4"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Framework);
}

TEST_F(Creation, PageEventsOfTheNewWebviewCarryItsIdsInOrder) {
    ASSERT_TRUE(create(request("t1", "ws9")));
    ASSERT_TRUE(engine->fire("tab-t1", platform::page::LoadStarted{}));
    ASSERT_TRUE(engine->fire("tab-t1", platform::page::Title{"Example"}));
    ASSERT_TRUE(engine->fire("tab-t1", platform::page::LoadFinished{true}));
    std::vector<std::size_t> kinds;
    for (int i = 0; i < 3; ++i) {
        auto e = run(events.receive());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->workspace_id, "ws9");
        EXPECT_EQ(e->tab_id, "t1");
        kinds.push_back(e->body.index());
    }
    EXPECT_EQ(kinds, (std::vector<std::size_t>{3, 1, 4}));
}

// Addresses no tab webview may load: other schemes, script addresses and the
// framework's own hosts (a trailing dot is the same host).
const char* const kRefusedAddresses[] = {
    "file:///etc/passwd", "javascript:alert(1)",       "ftp://example.test/file",
    "ws://example.test/", "http://tarnix.localhost/",   "https://ipc.localhost./x",
    "http://asset.localhost/app.js",
};

TEST_F(Creation, TheUrlRuleRefusesTheFirstNavigation) {
    int n = 0;
    for (std::string address : kRefusedAddresses) {
        SCOPED_TRACE(address);
        std::string tab = "t" + std::to_string(n++);
        auto r = create(request(tab, "ws1", address));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "Empty address");
        EXPECT_EQ(engine->view("tab-" + tab)->url, "about:blank");
        EXPECT_EQ(engine->count("tab-" + tab, "navigate"), 0u);
    }
}

TEST_F(Creation, EveryLaterNavigationPassesTheUrlRule) {
    ASSERT_TRUE(create(request("t1", "ws1", "https://example.test/")));
    ASSERT_TRUE(built_spec(*engine, "tab-t1").is_object());
    platform::WebviewHandle view(manager->main_window(), "tab-t1");
    for (std::string address : kRefusedAddresses) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(run(platform::navigate(view, address))) << "cancelled, not failed";
        EXPECT_FALSE(engine->page_navigate("tab-t1", address)) << "the page's own navigation";
        EXPECT_EQ(engine->view("tab-t1")->url, "https://example.test/");
    }
    EXPECT_EQ(engine->count("tab-t1", "navigation_refused"), 2 * std::size(kRefusedAddresses));
    EXPECT_TRUE(engine->page_navigate("tab-t1", "https://other.test/next"));
    EXPECT_TRUE(engine->page_navigate("tab-t1", "about:blank"));
    EXPECT_EQ(engine->view("tab-t1")->url, "about:blank");
}

TEST_F(Creation, TheTabsMenuAndPopUpShieldComeWithItAndAFailedMenuIsOnlyLogged) {
    std::vector<std::string> asked;
    manager->set_popup_shield([&](const std::string& ws, std::string_view page) {
        asked.push_back(ws + " " + std::string(page));
        return page != "https://open.test/";
    });
    ASSERT_TRUE(create(request("t1")));
    ASSERT_TRUE(create(request("t2", "ws2", "https://open.test/")));
    ASSERT_TRUE(engine->new_window("tab-t1", {"https://pop.test/", false, false, ""}));
    ASSERT_TRUE(engine->new_window("tab-t2", {"https://pop.test/", false, false, ""}));
    ASSERT_TRUE(engine->new_window("tab-t1", {"https://click.test/", true, false, ""}));
    EXPECT_EQ(asked, (std::vector<std::string>{"ws1 https://example.test/", "ws2 https://open.test/"}))
        << "a click is never asked about";
    auto first = events.try_receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<platform::page::PopupBlocked>(first->body).url, "https://pop.test/");
    auto second = events.try_receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tab_id, "t2");
    EXPECT_EQ(std::get<platform::page::OpenTab>(second->body).url, "https://pop.test/");
    EXPECT_TRUE(std::holds_alternative<platform::page::OpenTab>(events.try_receive()->body));

    // The right-click goes through the tab's own menu handler.
    auto menu = engine->right_click("tab-t1", {.page_uri = "https://example.test/"},
                                    platform::headless::engine_menu({.page_uri = "https://example.test/"}));
    ASSERT_TRUE(menu);
    bool has_source = false;
    for (auto& i : menu->items()) has_source |= i.label == "View page source";
    EXPECT_TRUE(has_source);

    engine->fail_next("install_context_menu", 1, "no menus");
    ASSERT_TRUE(create(request("t3")));
    EXPECT_EQ(log_lines("the tab's context menu: no menus").size(), 1u);
    EXPECT_TRUE(run(manager->tab_webview("t3")).has_value());
}
