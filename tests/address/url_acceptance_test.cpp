/*
 * Checks which addresses the browser agrees to load, and the helpers that test for http and find a
 * web origin. The main rule goes by scheme, with exceptions for some reserved localhost names and
 * for extension pages. Extension pages are accepted only once their id has been made known, so the
 * order of calls matters in that test. parse_allowed_url takes text and is stricter than the rule
 * on parsed addresses.
 */
#include <gtest/gtest.h>

#include "address/url_acceptance.hpp"

namespace a = tarnix::address;
using tarnix::url::Url;

namespace {
// Text that doesn't parse also counts as refused, so a false row doesn't tell a parse failure from
// a refusal.
bool allowed(const char* text) {
    auto u = Url::parse(text);
    return u && a::is_allowed_url(*u);
}
}  // namespace

TEST(UrlAcceptance, RuleBySchemes) {
    struct Row {
        const char* url;
        bool allowed;
    };
    // Reserved names are matched as whole hosts, whatever their case, port or trailing dots:
    // IPC.LOCALHOST.. is refused, while x.ipc.localhost and plain localhost pass. For view-source:
    // the inner address must pass as a web address itself, and a second view-source: inside it is
    // refused.
    const Row rows[] = {
        {"HTTPS://EXAMPLE.COM", true},
        {"http://example.com/", true},
        {"http://ipc.localhost/", false},
        {"http://ipc.localhost./x", false},
        {"http://IPC.LOCALHOST../x", false},
        {"https://tarnix.localhost/", false},
        {"http://asset.localhost:8080/", false},
        {"http://localhost/", true},
        {"http://x.ipc.localhost/", true},
        {"http://.../", true},
        {"view-source:https://example.com", true},
        {"view-source:http://ipc.localhost/", false},
        {"view-source:file:///c:/x", false},
        {"view-source:view-source:https://example.com", false},
        {"view-source:nonsense", false},
        {"view-source:", false},
        {"about:blank", true},
        {"about:tbrowser", true},
        {"about:settings", true},
        {"mailto:a@b", true},
        {"tel:+1", true},
        {"data:text/plain,x", true},
        {"blob:https://a/b", true},
        {"file:///C:/x", false},
        {"ftp://host/", false},
        {"ws://host/", false},
        {"javascript:alert(1)", false},
        {"tarnix://settings", false},
        {"chrome-extension://unregisteredidaaaaaaaaaaaaaaaaaa/popup.html", false},
    };
    for (const auto& r : rows) EXPECT_EQ(allowed(r.url), r.allowed) << r.url;
}

TEST(UrlAcceptance, ParseAllowedUrlKeepsOnlyAboutBlank) {
    EXPECT_TRUE(a::parse_allowed_url("about:blank").has_value());
    EXPECT_TRUE(a::parse_allowed_url("  about:blank").has_value());
    // about:tbrowser and about:settings pass is_allowed_url in the table above but are refused
    // here. The match on about:blank is exact, so even a fragment is too much, though leading
    // spaces are dropped.
    EXPECT_FALSE(a::parse_allowed_url("about:tbrowser").has_value());
    EXPECT_FALSE(a::parse_allowed_url("about:settings").has_value());
    EXPECT_FALSE(a::parse_allowed_url("about:blank#x").has_value());
    EXPECT_FALSE(a::parse_allowed_url("not a url").has_value());
    EXPECT_FALSE(a::parse_allowed_url("file:///x").has_value());
    ASSERT_TRUE(a::parse_allowed_url("https://example.com").has_value());
    EXPECT_EQ(a::parse_allowed_url("https://example.com")->href(), "https://example.com/");
}

TEST(UrlAcceptance, KnownExtensionIds) {
    const char* page = "chrome-extension://knownidbbbbbbbbbbbbbbbbbbbbbbbbb/popup.html";
    EXPECT_FALSE(allowed(page));
    // Known ids last beyond this call and nothing here removes them, so the id must be one that no
    // other test expects to be unknown. The second registration shows that a repeat changes
    // nothing.
    a::register_extension_id("knownidbbbbbbbbbbbbbbbbbbbbbbbbb");
    a::register_extension_id("knownidbbbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_TRUE(allowed(page));
    // The id is compared exactly: the opaque host keeps its case.
    EXPECT_FALSE(allowed("chrome-extension://KNOWNIDBBBBBBBBBBBBBBBBBBBBBBBBB/popup.html"));
    // The scheme is checked as well: a known id used as an https host is no extension page.
    EXPECT_FALSE(a::is_known_extension_url(*Url::parse("https://knownidbbbbbbbbbbbbbbbbbbbbbbbbb/")));

    const char* adblock = "chrome-extension://adblockidcccccccccccccccccccccccc/dashboard.html";
    EXPECT_FALSE(allowed(adblock));
    a::set_builtin_adblock_id("adblockidcccccccccccccccccccccccc");
    EXPECT_TRUE(allowed(adblock));
    // The built-in id is held apart from the registered ones and can be cleared; its pages are
    // refused again at once.
    a::set_builtin_adblock_id(std::nullopt);
    EXPECT_FALSE(allowed(adblock));
}

TEST(UrlAcceptance, HttpUrlsAndWebOrigins) {
    EXPECT_TRUE(a::is_http_url("http://x"));
    EXPECT_TRUE(a::is_http_url("https://x"));
    EXPECT_FALSE(a::is_http_url("HTTP://X"));
    EXPECT_FALSE(a::is_http_url("http:/x"));
    EXPECT_FALSE(a::is_http_url(" http://x"));

    struct Row {
        const char* url;
        std::optional<std::string> origin;
    };
    // A default port is dropped, 443 for https and 80 for http, while 8080 stays. A blob: address
    // gives no origin, even though an https address stands inside it.
    const Row rows[] = {
        {"https://example.com:443/a?b", "https://example.com"},
        {"http://example.com:8080/", "http://example.com:8080"},
        {"HTTP://WWW.Example.com/", "http://www.example.com"},
        {"http://[::1]:80/", "http://[::1]"},
        {"ftp://example.com/", std::nullopt},
        {"blob:https://example.com/x", std::nullopt},
        {"about:blank", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(a::web_origin_of(r.url), r.origin) << r.url;
}
