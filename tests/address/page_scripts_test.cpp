/*
 * Checks the text that is generated for a page: the composed page script, the boost scripts and
 * the JSON content rules. Most tests build a policy from settings, site rules and boosts, put it
 * in a lock and ask for the output for a workspace and a page address. The output is compared as
 * text or parsed again as JSON, and nothing is run in a page. Many expectations are therefore
 * exact to the byte, and a harmless change in the generated text can fail them. The hash and the
 * matching of boosts to pages are tested directly, without a policy.
 */
#include <gtest/gtest.h>

#include "address/boosts.hpp"
#include "address/content_rules.hpp"
#include "address/page_scripts.hpp"
#include "util/siphash.hpp"

namespace a = tarnix::address;
using json = nlohmann::json;
using tarnix::state::Boost;
using tarnix::state::BoostShortcut;

namespace {

// Replaces the whole policy, so nothing from an earlier call on the same lock remains. Site rules
// and shield defaults are stored under the workspace "w", and the tests must ask for that name to
// see them. Boosts belong to the policy itself and not to a workspace.
a::PagePolicyLock& policy_of(a::PagePolicyLock& lock, const json& settings, const json& sites = json::array(),
                             const json& defaults = json::object(), std::vector<Boost> boosts = {}) {
    a::PagePolicy p = a::page_policy_from_settings(settings);
    p.workspaces["w"] = a::workspace_shields_from(sites, defaults);
    p.boosts = std::move(boosts);
    lock.replace(std::move(p));
    return lock;
}

// Css and shortcuts are left as a new Boost has them, so a test adds just the part it checks.
Boost boost(std::string id, std::string origin, bool enabled = true) {
    Boost b;
    b.id = std::move(id);
    b.origin = std::move(origin);
    b.label = "L";
    b.enabled = enabled;
    return b;
}

}  // namespace

TEST(SipHash, IsSipHash13WithZeroKeysOverTheTextAndAnEndByte) {
    // The same values as CPython's bytes hash with PYTHONHASHSEED=0 over text + b"\xff".
    EXPECT_EQ(tarnix::util::siphash13_text("abc"), 17224545590736200989ULL);
    EXPECT_EQ(tarnix::util::siphash13_text(""), 3476900567878811119ULL);
    EXPECT_EQ(tarnix::util::siphash13_text("hello world, longer text"), 4411586287616335753ULL);
}

TEST(ComposePageScript, NoneWithoutAnythingToDoOrOffTheWeb) {
    a::PagePolicyLock lock;
    // Autoplay blocking is on by default and would alone produce a script, so it is allowed here
    // to leave nothing to inject.
    policy_of(lock, {{"videoAutoplayMode", "allow"}});
    for (const char* url : {"https://quiet.test/", "about:blank", "file:///tmp/x.html", "chrome-extension://abc/p.html",
                            "http:/nohost"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(a::compose_page_script(lock, "w", url));
    }
    policy_of(lock, json::object());  // autoplay blocked by default
    EXPECT_FALSE(a::compose_page_script(lock, "w", "about:blank"));
    auto s = a::compose_page_script(lock, "w", "https://quiet.test/x");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->starts_with("(function(){var h;try{h=window.top===window?location.hostname"));
    // The script compares the host when it runs and returns early on any other, so its effects
    // stay with the page it was composed for.
    EXPECT_NE(s->find("if(h!==\"quiet.test\")return;\n"), std::string::npos);
    EXPECT_NE(s->find(a::kAutoplayBlocker), std::string::npos);
    EXPECT_TRUE(s->ends_with("})();\n"));
}

TEST(ComposePageScript, ScriptBlockingOnlyInTheTopDocumentAndBoostsOfTheSite) {
    a::PagePolicyLock lock;
    Boost b = boost("b1", "*.site.test");
    b.css = "p{color:red}";
    policy_of(lock, {{"videoAutoplayMode", "allow"}}, json::array({{{"origin", "https://site.test"}, {"rules", {{"blockScripts", true}}}}}),
              json::object(), {b});
    auto s = a::compose_page_script(lock, "w", "https://site.test/");
    ASSERT_TRUE(s);
    // The condition limits this part to the top document and, through the __tbPage mark, to one
    // run in each window. The text must match to the byte, including the line breaks.
    std::string csp = "if(window.top===window&&!window.__tbPage){window.__tbPage=document.readyState;\n" +
                      std::string(a::kScriptBlockingCsp) + "}\n";
    EXPECT_NE(s->find(csp), std::string::npos);
    EXPECT_NE(s->find("p{color:red}"), std::string::npos);
    // The boost alone on a subdomain; the host is written as JSON.
    auto sub = a::compose_page_script(lock, "w", "https://x.site.test/");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->find("__tbPage"), std::string::npos);
    EXPECT_NE(sub->find("if(h!==\"x.site.test\")"), std::string::npos);
}

TEST(CanvasNoise, CarriesTheSeedAndTheLocaleIsJsonEncoded) {
    // This is the largest 32-bit unsigned value, so a seed written as a signed number would show
    // up as -1. The placeholder must be gone from the result.
    std::string s = a::canvas_noise_script(4294967295u);
    EXPECT_NE(s.find("var seed=(4294967295)>>>0"), std::string::npos);
    EXPECT_EQ(s.find("__SEED__"), std::string::npos);
    // The quote in the locale must come out escaped; otherwise it would end the string literal and
    // the rest would run as code.
    std::string l = a::locale_override_script("de\"});alert(1);//");
    EXPECT_NE(l.find(R"(var L="de\"});alert(1);//";)"), std::string::npos);
}

TEST(MatchingBoosts, FollowTheSitePattern) {
    struct Case {
        const char* pattern;
        const char* page;
        bool matches;
    } cases[] = {
        {"*", "https://any.test/", true},
        {"*", "about:blank", false},
        {"*", "file:///x", false},
        {"example.com", "https://example.com/x", true},
        {"example.com", "http://www.example.com/", true},
        {"example.com", "https://example.com:443/", true},
        {"example.com", "https://sub.example.com/", false},
        {"*.example.com", "https://example.com/x", true},
        {"*.example.com", "https://a.b.example.com/", true},
        {"example.com:8080", "https://example.com:8080/", true},
        {"example.com:8080", "https://example.com/", false},
        {"http://[bad", "https://bad/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.page);
        EXPECT_EQ(a::matching_boosts({boost("b", c.pattern)}, c.page).size(), c.matches ? 1u : 0u);
    }
    // A disabled boost is left out even when its pattern matches every web page.
    EXPECT_TRUE(a::matching_boosts({boost("b", "*", false)}, "https://any.test/").empty());
}

TEST(BoostScripts, KeysIdsRegistrationsAndEmptyPayload) {
    Boost b = boost("b", "x.test");
    // The first shortcut has no key and is dropped, but the others keep their place in the full
    // list as id: "b:1" and "b:2", not "b:0" and "b:1".
    b.shortcuts = {BoostShortcut{"", "click", "a"}, BoostShortcut{"K", "click", "Go"}, BoostShortcut{"Ctrl+J", "js", "run()"}};
    json keys = a::boost_payload_keys({b});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["id"], "b:1");
    EXPECT_EQ(keys[1]["id"], "b:2");
    // Only the "js" shortcut needs a function in the page. The old function is deleted by a script
    // of its own, so it is gone even if the new source then fails to parse.
    auto reg = a::boost_registration_script({b});
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[0], "if(window.__tbBoosts)delete window.__tbBoosts.run[\"b:2\"];");
    EXPECT_EQ(reg[1], "if(window.__tbBoosts)window.__tbBoosts.run[\"b:2\"]=async function(){\nrun()\n};");

    a::PagePolicyLock lock;
    policy_of(lock, json::object());
    // With no matching boost there is still one script, carrying empty lists, rather than no
    // script at all.
    auto scripts = a::boost_page_script_for(lock, "https://none.test/");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(R"("css":[],"js":false,"keys":[])"), std::string::npos);
}

TEST(ContentRules, FollowTheDefaultsAndTheSites) {
    a::PagePolicyLock lock;
    policy_of(lock, {{"videoAutoplayMode", "allow"}});
    // Having no rules gives an empty text and not "[]".
    EXPECT_EQ(a::shield_content_rules(lock, "w"), "");

    policy_of(lock, json::object(),
              json::array({{{"origin", "https://open.test"}, {"rules", {{"blockScripts", false}}}},
                           {{"origin", "https://www.strict.test"}, {"rules", {{"blockThirdPartyCookies", true}}}}}),
              {{"blockScripts", true}});
    auto rules = json::parse(a::shield_content_rules(lock, "w"));
    ASSERT_TRUE(rules.is_array());
    // These point into rules, which must stay alive and unchanged while they are used.
    const json* scripts = nullptr;
    const json* cookies = nullptr;
    // The elements are const, and reading a missing key of a const JSON object with [] is
    // undefined. That is why "resource-type" is looked for with contains() before it is read.
    for (const auto& r : rules) {
        if (r["action"]["type"] == "block" && r["trigger"].contains("resource-type") &&
            r["trigger"]["resource-type"] == json::array({"script"})) {
            scripts = &r;
        }
        if (r["action"]["type"] == "block-cookies") cookies = &r;
    }
    ASSERT_TRUE(scripts);
    // Everywhere but the site that turns it off, both with and without "www.", and sign-in pages.
    auto unless = (*scripts)["trigger"]["unless-top-url"];
    EXPECT_EQ(unless[0], "^https://open\\.test/");
    EXPECT_EQ(unless[1], "^https://www\\.open\\.test/");
    EXPECT_NE(std::find(unless.begin(), unless.end(), "accounts\\.google\\.com"), unless.end());
    ASSERT_TRUE(cookies);
    EXPECT_EQ((*cookies)["trigger"]["if-top-url"], json::array({"^https://www\\.strict\\.test/"}));
    // This action cancels the rules before it, so it has to come last to reach all of them.
    EXPECT_EQ(rules.back()["action"]["type"], "ignore-previous-rules");
}
