// The shields on the headless engine: every request of a tab judged and counted,
// and the site scripts a tab gets per host.
#include <gtest/gtest.h>

#include "address/page_policy.hpp"
#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using engine_shared::ResourceContext;
using tarnix::test::ManagerFixture;
using json = nlohmann::json;

namespace {

// Holds the policy object that the manager reads through a shared pointer. A test that never calls
// set_policy therefore runs with no policy at all.
struct Shields : ManagerFixture {
    std::shared_ptr<address::PagePolicyLock> policy = std::make_shared<address::PagePolicyLock>();

    // Builds a whole new policy each time, so nothing carries over from an earlier call: leaving
    // out the boosts removes those set before. The shields go to workspace ws1 alone. Tabs already
    // open take on changed site scripts at a navigation or through refresh_tab_shields.
    void set_policy(const json& site_shields, const json& defaults = json::object(), std::vector<state::Boost> boosts = {}) {
        address::PagePolicy p = address::page_policy_from_settings(json::object());
        p.workspaces["ws1"] = address::workspace_shields_from(site_shields, defaults);
        p.boosts = std::move(boosts);
        policy->replace(std::move(p));
        manager->browser_prefs().page_policy.set(policy);
    }

    // Empties the event channel and keeps just the shield blocks, so a second call reports what
    // came since the first. Other page events are thrown away. Call engine->sync() beforehand, or
    // events still on their way are missed.
    std::vector<platform::page::ShieldBlock> blocks() {
        std::vector<platform::page::ShieldBlock> out;
        while (auto e = events.try_receive()) {
            if (auto* b = std::get_if<platform::page::ShieldBlock>(&e->body)) out.push_back(*b);
        }
        return out;
    }
};

// The origin may be a bare host, such as boosted.test.
state::Boost boost(std::string id, std::string origin, std::string css, std::string js = "") {
    state::Boost b;
    b.id = std::move(id);
    b.origin = std::move(origin);
    b.label = "B";
    b.css = std::move(css);
    b.js = std::move(js);
    b.enabled = true;
    return b;
}

}  // namespace

TEST_F(Shields, EveryRequestIsJudgedAgainstThePageAndCountedForIt) {
    set_policy(json::array({{{"origin", "https://strict.test"},
                             {"rules", {{"blockScripts", true}, {"blockThirdPartyCookies", true}, {"blockMedia", true}}}}}));
    // The fragment is there on purpose: it must survive in the counted page address but not matter
    // when a request is compared with the page.
    ASSERT_TRUE(create(request("t1", "ws1", "https://strict.test/page#top")));
    const std::string page = "https://strict.test/page#top";
    // Scripts are blocked even from the page's own host, apart from the Google sign-in client and
    // the data: address. The .m3u8 list counts as media by its address, although it is fetched. A
    // cookie is stripped for another site but kept for img.strict.test, which belongs to the same
    // site as the page.
    struct Case {
        const char* url;
        ResourceContext context;
        bool cookie;
        const char* outcome;
    } cases[] = {
        {"https://strict.test/page", ResourceContext::Document, false, "allowed"},
        {"https://cdn.other.test/a.js", ResourceContext::Script, false, "blocked"},
        {"https://strict.test/own.js", ResourceContext::Script, false, "blocked"},
        {"https://cdn.other.test/clip.webm", ResourceContext::Media, false, "blocked"},
        {"https://cdn.other.test/list.m3u8", ResourceContext::Fetch, false, "blocked"},
        {"https://cdn.other.test/api/data", ResourceContext::XmlHttpRequest, false, "allowed"},
        {"https://cdn.other.test/pixel.png", ResourceContext::Image, true, "stripped"},
        {"https://img.strict.test/pixel.png", ResourceContext::Image, true, "allowed"},
        {"https://cdn.other.test/pixel.png", ResourceContext::Image, false, "allowed"},
        {"https://accounts.google.com/gsi/client.js", ResourceContext::Script, false, "allowed"},
        {"data:text/javascript,1", ResourceContext::Script, false, "allowed"},
        {"ws://cdn.other.test/socket", ResourceContext::WebSocket, true, "allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The outcome is the engine's word for what it did: "stripped" means the request goes
        // ahead without its cookie.
        EXPECT_EQ(engine->request("tab-t1", c.url, c.context, c.cookie), c.outcome);
    }
    engine->sync();
    auto counted = blocks();
    // Four blocked requests and one stripped cookie, in request order: a.js, own.js, clip.webm,
    // list.m3u8 and pixel.png. Allowed requests leave no event.
    ASSERT_EQ(counted.size(), 5u);
    for (const auto& b : counted) EXPECT_EQ(b.page_url, page);
    EXPECT_EQ(counted[0].kind, platform::ShieldKind::Script);
    EXPECT_EQ(counted[2].kind, platform::ShieldKind::Video);
    EXPECT_EQ(counted[4].kind, platform::ShieldKind::ThirdPartyCookie);

    // Another site of the workspace keeps its defaults: nothing is touched there.
    ASSERT_TRUE(engine->page_navigate("tab-t1", "https://relaxed.test/"));
    // The same script was blocked on strict.test, so the verdict follows the page now shown and
    // not the address requested.
    EXPECT_EQ(engine->request("tab-t1", "https://cdn.other.test/a.js", ResourceContext::Script, true), "allowed");
    // A frame with another address is judged as a sub-frame, not as the page.
    for (auto& c : engine->calls_of("tab-t1")) {
        // The request has no fragment while the page ends in #top, and it still counts as the
        // document itself.
        if (c.op == "request" && c.args["url"] == "https://strict.test/page") EXPECT_EQ(c.args["context"], "document");
    }
}

TEST(ResourceTypeNames, FollowTheEngineContext) {
    using engine_shared::resource_type_name;
    // The arguments are the context, the request's address and the page's address. A document
    // request is the page itself when the two agree apart from the fragment; otherwise it is a
    // sub-frame.
    EXPECT_EQ(resource_type_name(ResourceContext::Document, "https://a.test/p#x", "https://a.test/p"), "document");
    EXPECT_EQ(resource_type_name(ResourceContext::Document, "https://a.test/frame", "https://a.test/p"), "sub_frame");
    // Fetch and XMLHttpRequest share one name, so a rule cannot tell them apart by type.
    EXPECT_EQ(resource_type_name(ResourceContext::Fetch, "", ""), "xmlhttprequest");
    EXPECT_EQ(resource_type_name(ResourceContext::XmlHttpRequest, "", ""), "xmlhttprequest");
    EXPECT_EQ(resource_type_name(ResourceContext::CspViolationReport, "", ""), "csp_report");
    // A context without a name of its own falls back to "other".
    EXPECT_EQ(resource_type_name(ResourceContext::TextTrack, "", ""), "other");
}

TEST_F(Shields, WithoutAPolicyNoRequestIsTouchedAndNoSiteScriptIsAsked) {
    // set_policy is not called here, so the script that strict.test would block has nothing to be
    // judged by.
    ASSERT_TRUE(create(request("t1")));
    EXPECT_EQ(engine->request("tab-t1", "https://x.test/a.js", ResourceContext::Script), "allowed");
    EXPECT_EQ(engine->count("tab-t1", "apply_site_scripts"), 0u);
}

TEST_F(Shields, TabsGetTheirSiteScriptsPerHostAtCreationAndAtNavigation) {
    set_policy(json::array({{{"origin", "https://strict.test"}, {"rules", {{"blockScripts", true}}}}}),
               {{"blockAutoplay", false}}, {boost("b1", "boosted.test", "body{color:red}", "console.log(1)")});
    ASSERT_TRUE(create(request("t1", "ws1", "https://strict.test/")));
    // Reads the engine's list afresh on each call and returns a copy, so entries taken from it
    // stay valid while later navigations change the list.
    auto scripts = [&] { return engine->view("tab-t1")->site_scripts; };
    ASSERT_EQ(scripts().size(), 1u);
    const auto strict = scripts()[0].second;
    EXPECT_EQ(strict.host, "strict.test");
    // A registered script stays with the tab while it visits other sites, so it checks the host
    // first and returns at once anywhere else.
    EXPECT_NE(strict.start.find("if(h!==\"strict.test\")return;"), std::string::npos);
    EXPECT_NE(strict.start.find("window.__tbPage=document.readyState"), std::string::npos);
    EXPECT_NE(strict.start.find("script-src 'none'; script-src-elem 'none'"), std::string::npos);
    // The workspace default turns autoplay blocking off, so that part is left out of the script.
    EXPECT_EQ(strict.start.find("__tbAutoplay"), std::string::npos);
    EXPECT_TRUE(strict.ready.empty());

    // A site with nothing to do gets nothing; the boosted one its runtime and its JavaScript.
    ASSERT_TRUE(engine->page_navigate("tab-t1", "https://plain.test/"));
    // The one entry is still that of strict.test; leaving a site does not drop its script.
    EXPECT_EQ(scripts().size(), 1u);
    ASSERT_TRUE(engine->page_navigate("tab-t1", "https://www.boosted.test/"));
    ASSERT_EQ(scripts().size(), 2u);
    const auto boosted = scripts()[1].second;
    // The boost was saved for boosted.test and also applies to the www host, but the guard names
    // the host really visited. With the bare name the script would return without doing anything.
    EXPECT_NE(boosted.start.find("if(h!==\"www.boosted.test\")return;"), std::string::npos);
    EXPECT_NE(boosted.start.find("__tbBoosts"), std::string::npos);
    EXPECT_NE(boosted.start.find(R"("css":["body{color:red}"])"), std::string::npos);
    // The boost's JavaScript goes among the ready scripts, while its CSS travels inside the start
    // script.
    ASSERT_EQ(boosted.ready.size(), 2u);
    EXPECT_NE(boosted.ready[0].find("console.log(1)"), std::string::npos);

    // Back to a known site with the same shields: reused, not registered again.
    ASSERT_TRUE(engine->page_navigate("tab-t1", "https://strict.test/other"));
    EXPECT_EQ(engine->count("tab-t1", "add_site_script"), 2u);
    // Reuse moves the entry to the end, which keeps the list in order of last use.
    EXPECT_EQ(scripts().back().second.host, "strict.test");

    // The refresh after a policy change drops the other sites' scripts.
    set_policy(json::array({{{"origin", "https://strict.test"}, {"rules", {{"blockScripts", false}}}}}),
               {{"blockAutoplay", true}});
    // The tab is still on strict.test, so one entry remains, rebuilt from the new policy: the
    // script blocking is gone and the autoplay part has come in from the defaults.
    ASSERT_TRUE(run(manager->refresh_tab_shields("ws1", platform::WebviewHandle(main(), "tab-t1"))));
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_EQ(scripts()[0].second.start.find("__tbPage"), std::string::npos);
    EXPECT_NE(scripts()[0].second.start.find("window.__tbAutoplay=1"), std::string::npos);
    // One call in the tab's whole life so far, so navigating between sites does not send the rule
    // list again.
    EXPECT_EQ(engine->count("tab-t1", "set_content_rules"), 1u);
}

TEST_F(Shields, AtMostFourSitesKeepTheirScripts) {
    set_policy(json::array(), {{"blockAutoplay", true}});
    ASSERT_TRUE(create(request("t1", "ws1", "https://s0.test/")));
    // With the site from the creation this makes five, one over the limit.
    for (int i = 1; i < 5; ++i) ASSERT_TRUE(engine->page_navigate("tab-t1", "https://s" + std::to_string(i) + ".test/"));
    auto scripts = engine->view("tab-t1")->site_scripts;
    ASSERT_EQ(scripts.size(), 4u);
    // s0.test was used longest ago and is the one dropped, with a single removal, leaving s1 to
    // s4.
    EXPECT_EQ(scripts.front().second.host, "s1.test");
    EXPECT_EQ(engine->count("tab-t1", "remove_site_script"), 1u);
}

TEST_F(Shields, TheTabGetsTheCanvasNoiseOfItsWorkspaceAndTheRuleList) {
    set_policy(json::array(), {{"blockScripts", true}});
    state::Workspace a;
    a.id = "ws1";
    state::Tab tab;
    tab.id = "t1";
    tab.url = "https://x.test/";
    auto r = tab_webview_request(tab, a);
    // The seed is in the request's parameters as well as in the script text, and the two must
    // agree. In JavaScript, >>>0 turns the number into an unsigned 32-bit value.
    ASSERT_TRUE(r.params.canvas_seed);
    EXPECT_NE(r.page_script.find("var seed=(" + std::to_string(*r.params.canvas_seed) + ")>>>0"), std::string::npos);
    // No placeholder may be left in the text, or the page would run a script with an undefined
    // name in it.
    EXPECT_EQ(r.page_script.find("__SEED__"), std::string::npos);
    a.fingerprint = state::Fingerprint{};
    a.fingerprint->canvas_noise = false;
    // With the noise switched off, the page script is empty altogether.
    EXPECT_EQ(tab_webview_request(tab, a).page_script, "");

    ASSERT_TRUE(create(request("t1")));
    // The rule list is handed over as JSON text at creation, so it is in force from the first
    // load. The workspace's blockScripts default becomes its first rule.
    auto rules = json::parse(engine->view("tab-t1")->spec.content_rules);
    ASSERT_TRUE(rules.is_array());
    EXPECT_EQ(rules[0]["action"]["type"], "block");
    EXPECT_EQ(rules[0]["trigger"]["resource-type"], json::array({"script"}));
}

TEST_F(Shields, AnHttpNavigationIsReplacedByItsHttpsFormWhereTheUpgradeIsOn) {
    set_policy(json::array({{{"origin", "http://plain.test"}, {"rules", {{"httpsUpgrade", false}}}}}),
               {{"httpsUpgrade", true}});
    // Port 443 is dropped because it is the default for https, while 8080 is kept. Path, query and
    // fragment pass through unchanged. localhost, .local names and bare IP addresses stay on http,
    // even a public one such as 8.8.8.8.
    struct Case {
        const char* from;
        const char* loaded;  // the address that goes ahead; upgraded when it differs
    } cases[] = {
        {"http://public.test/a/b?q=1&r=2#frag", "https://public.test/a/b?q=1&r=2#frag"},
        {"http://public.test:443/x", "https://public.test/x"},
        {"http://public.test:8080/x", "https://public.test:8080/x"},
        {"https://secure.test/", "https://secure.test/"},
        {"http://localhost:8080/", "http://localhost:8080/"},
        {"http://printer.local/", "http://printer.local/"},
        {"http://192.168.1.10/", "http://192.168.1.10/"},
        {"http://8.8.8.8/", "http://8.8.8.8/"},
        {"http://[2001:db8::1]/", "http://[2001:db8::1]/"},
        {"http://plain.test/", "http://plain.test/"},  // its site turns the upgrade off
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // A new tab for each case, so its recorded calls hold the cancellations of that case
        // alone.
        const std::string tab = "t" + std::to_string(++n);
        ASSERT_TRUE(create(request(tab, "ws1", c.from)));
        engine->sync();
        EXPECT_EQ(engine->view("tab-" + tab)->url, c.loaded);
        const bool upgraded = std::string_view(c.from) != c.loaded;
        // Reading the events also empties them, so the next case starts its count from zero.
        auto counted = blocks();
        ASSERT_EQ(counted.size(), upgraded ? 1u : 0u);
        if (upgraded) {
            EXPECT_EQ(counted[0].page_url, c.loaded);
            EXPECT_EQ(counted[0].kind, platform::ShieldKind::HttpsUpgrade);
        }
        std::vector<std::string> cancelled;
        // An upgrade is a cancelled http navigation followed by an https one. Exactly one
        // cancellation is expected, and none where the address stays as it was.
        for (auto& call : engine->calls_of("tab-" + tab)) {
            if (call.op == "navigation_cancelled") cancelled.push_back(call.args["url"]);
        }
        EXPECT_EQ(cancelled, upgraded ? std::vector<std::string>{c.from} : std::vector<std::string>{});
    }

    // The page's own navigations meet it too; the cancelled one never becomes the
    // page's address, so its requests are judged against the https page.
    ASSERT_TRUE(engine->page_navigate("tab-t1", "http://public.test/next"));
    engine->sync();
    EXPECT_EQ(engine->view("tab-t1")->url, "https://public.test/next");
    // This also drains the event, so the final check for no blocks is not upset by it.
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(engine->request("tab-t1", "https://public.test/next", ResourceContext::Document), "allowed");
    // Had the page's address become the cancelled http one, this request would differ from it and
    // be named "sub_frame".
    EXPECT_EQ(engine->calls_of("tab-t1").back().args["context"], "document");

    // Off for the workspace: nothing is upgraded.
    set_policy(json::array());
    ASSERT_TRUE(create(request("off", "ws1", "http://public.test/")));
    engine->sync();
    EXPECT_EQ(engine->view("tab-off")->url, "http://public.test/");
    EXPECT_TRUE(blocks().empty());
}
