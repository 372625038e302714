/*
 * Checks which protections apply to a page and what they do to a single request. Flags are
 * resolved in layers: the global settings give the base, the workspace's defaults go over it, and
 * a site's own rules go over both. Sign-in pages and sites with their shields down get no
 * protection at all. The verdict for a request then follows from those flags, the video settings,
 * the two addresses and the kind of request. The later tests cover the address helpers separately:
 * registrable domains, video and sign-in detection, and site keys.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "address/shields.hpp"
#include "state/settings.hpp"

namespace a = tarnix::address;
using nlohmann::json;
using a::RequestVerdict;

namespace {

// The shields are stored under "w", so a lookup with another workspace name sees the global
// defaults alone.
a::PagePolicy policy_with(const json& settings, const json& site_shields = json::array(),
                          const json& shield_defaults = json::object()) {
    a::PagePolicy p = a::page_policy_from_settings(settings);
    p.workspaces["w"] = a::workspace_shields_from(site_shields, shield_defaults);
    return p;
}

// The values go by position, so this order must match the fields of ShieldFlags. As all six are
// bool, a swapped pair would still compile.
a::ShieldFlags flags(bool scripts, bool https, bool cookies, bool popups, bool autoplay, bool media) {
    return {scripts, https, cookies, popups, autoplay, media};
}

}  // namespace

TEST(Shields, GlobalDefaultsComeFromTheSettings) {
    struct Row {
        json settings;
        a::ShieldFlags expected;
    };
    // With no settings, popups and autoplay are blocked and the rest is off. Values of the wrong
    // kind or spelling leave a flag at that default: in the last row "no" doesn't unblock popups,
    // "ALLOW" isn't "allow", and 1 doesn't turn on https-only.
    const Row rows[] = {
        {json::object(), flags(false, false, false, true, true, false)},
        {{{"httpsOnlyMode", true}, {"blockThirdPartyCookiesDefault", true}}, flags(false, true, true, true, true, false)},
        {{{"blockPopups", false}, {"videoAutoplayMode", "allow"}}, flags(false, false, false, false, false, false)},
        {{{"blockPopups", "no"}, {"videoAutoplayMode", "ALLOW"}, {"httpsOnlyMode", 1}}, flags(false, false, false, true, true, false)},
    };
    for (const auto& r : rows) {
        const a::PagePolicy p = a::page_policy_from_settings(r.settings);
        // A workspace the policy doesn't know falls back to the global defaults.
        EXPECT_EQ(a::effective_site_shields(p, "no-such-workspace", "https://example.com/"), r.expected) << r.settings;
    }
}

TEST(Shields, SiteRulesMatchTheOriginWithAndWithoutWww) {
    // The list mixes usable rules with broken ones on purpose. A numeric origin, a plain text
    // entry and rules that aren't an object must be passed over without spoiling their neighbours.
    // The name first.example appears twice: its blocked media can come from the first entry alone,
    // so that entry must not be lost to the second.
    const json sites = json::array({
        {{"origin", "https://bare.example"}, {"rules", {{"blockScripts", true}}}},
        {{"origin", "https://www.www-only.example"}, {"rules", {{"blockScripts", true}}}},
        {{"origin", "https://port.example:8443"}, {"rules", {{"blockScripts", true}}}},
        {{"origin", "https://down.example"}, {"rules", {{"shieldsDown", true}}}},
        {{"origin", "https://notdown.example"}, {"rules", {{"shieldsDown", "yes"}, {"blockMedia", true}}}},
        {{"origin", "https://text.example"}, {"rules", {{"blockScripts", "true"}}}},
        {{"origin", "https://first.example"}, {"rules", {{"blockMedia", true}}}},
        {{"origin", "https://first.example"}, {"rules", {{"blockScripts", true}}}},
        {{"origin", 5}, {"rules", {{"blockScripts", true}}}},
        "not an entry",
        {{"origin", "https://norules.example"}, {"rules", "x"}},
    });
    // These differ from the global settings in both flags: scripts go from allowed to blocked and
    // popups from blocked to allowed. A row with scripts true and popups false therefore shows
    // that the workspace layer was used.
    const json defaults = {{"blockScripts", true}, {"blockPopups", false}};
    const a::PagePolicy p = policy_with(json::object(), sites, defaults);
    struct Row {
        const char* page;
        bool scripts;
        bool popups;
        bool media;
        bool autoplay;
    };
    const Row rows[] = {
        {"https://bare.example/a", true, false, false, true},
        {"https://www.bare.example/a", true, false, false, true},
        {"https://www.www-only.example/", true, false, false, true},
        {"https://port.example:8443/", true, false, false, true},
        {"https://down.example/", false, false, false, false},
        {"https://www.down.example/", false, false, false, false},
        {"https://notdown.example/", true, false, true, true},
        {"https://text.example/", false, false, false, true},  // a text value hides the workspace default
        {"https://first.example/", true, false, true, true},
        {"https://other.example/", true, false, false, true},
        {"https://norules.example/", true, false, false, true},
        {"https://accounts.google.com/signin", false, false, false, false},
    };
    for (const auto& r : rows) {
        const a::ShieldFlags f = a::effective_site_shields(p, "w", r.page);
        EXPECT_EQ(f.block_scripts, r.scripts) << r.page;
        EXPECT_EQ(f.block_popups, r.popups) << r.page;
        EXPECT_EQ(f.block_media, r.media) << r.page;
        EXPECT_EQ(f.block_autoplay, r.autoplay) << r.page;
    }
    // The "www." rule does not reach the bare page, nor another port the site.
    EXPECT_TRUE(a::effective_site_shields(policy_with(json::object(), sites), "w", "https://www-only.example/") ==
                a::page_policy_from_settings(json::object()).defaults);
    EXPECT_FALSE(a::effective_site_shields(policy_with(json::object(), sites), "w", "https://port.example/").block_scripts);
}

TEST(Shields, AdBlockingPerWorkspace) {
    a::PagePolicyLock lock;
    // Ad blocking is off in the settings, so a workspace can have it on only through its own
    // default.
    a::PagePolicy p = a::page_policy_from_settings({{"adBlockerEnabled", false}});
    p.workspaces["on"] = a::workspace_shields_from(json::array(), {{"blockAds", true}});
    p.workspaces["text"] = a::workspace_shields_from(json::array(), {{"blockAds", "true"}});
    // The result tells whether the policy changed: the first call brings new content, and the
    // second brings the same and returns false.
    EXPECT_TRUE(lock.replace(p));
    EXPECT_FALSE(lock.replace(p));
    EXPECT_TRUE(a::ad_blocking_enabled(lock, "on"));
    // The text "true" doesn't turn blocking on, and an unknown workspace takes the global setting,
    // which is off here.
    EXPECT_FALSE(a::ad_blocking_enabled(lock, "text"));
    EXPECT_FALSE(a::ad_blocking_enabled(lock, "missing"));
    // The new policy has no workspaces. The answer turns true because ad blocking is on when the
    // settings don't mention it.
    lock.replace(a::page_policy_from_settings(json::object()));
    EXPECT_TRUE(a::ad_blocking_enabled(lock, "missing"));
}

TEST(Shields, RequestVerdicts) {
    // The page is the document that makes the request, and the context is the kind of resource
    // asked for. The cookie field says whether the request carries cookies.
    struct Row {
        json settings;
        json defaults;  // the workspace's shield defaults
        const char* page;
        const char* request;
        const char* context;
        bool cookie;
        RequestVerdict verdict;
    };
    const json media_on = {{"blockMedia", true}, {"blockScripts", true}};
    const json scripts_on = {{"blockScripts", true}};
    const json cookies_on = {{"blockThirdPartyCookies", true}};
    // Aggressive blocking is on unless it is set to false. Without it, a.mp4 fetched as "xhr"
    // passes and just the "media" request is blocked; with it, the address alone is enough to
    // block.
    const json everywhere = {{"videoSiteBlockMode", "everywhere"}, {"videoBlockAggressive", false}};
    const json everywhere_aggressive = {{"videoSiteBlockMode", "everywhere"}};
    // Only youtube is chosen: "nope" is no known preset, and 3 is not true.
    const json youtube = {{"videoSiteBlockMode", "presets"},
                          {"videoBlockPresets", {{"youtube", true}, {"nope", true}, {"x", 3}, {"facebook", false}}}};
    // The first entry is reduced to clips.example, which also covers cdn.clips.example. The "/"
    // leaves no host and the number is no text, so neither adds anything.
    const json custom = {{"videoSiteBlockMode", "custom"}, {"videoBlockCustomHosts", {" HTTPS://WWW.Clips.Example/x", "/", 1}}};
    const json none = json::object();
    const Row rows[] = {
        {none, media_on, "https://p.example/", "https://p.example/", "document", false, RequestVerdict::Allow},
        {none, media_on, "https://p.example/", "https://cdn.example/video/embed", "sub_frame", false, RequestVerdict::BlockVideo},
        {none, media_on, "https://p.example/", "https://cdn.example/v", "media", false, RequestVerdict::BlockVideo},
        {none, media_on, "https://p.example/", "https://cdn.example/live.m3u8", "xhr", false, RequestVerdict::BlockVideo},
        {none, media_on, "https://p.example/", "https://cdn.example/api/data", "xhr", false, RequestVerdict::Allow},
        {none, media_on, "https://p.example/", "wss://cdn.example/v.mp4", "media", false, RequestVerdict::Allow},
        {none, media_on, "https://p.example/", "ftp", "media", false, RequestVerdict::Allow},
        {none, scripts_on, "https://p.example/", "https://cdn.example/app.js", "script", false, RequestVerdict::BlockScript},
        {none, scripts_on, "https://p.example/", "https://accounts.google.com/gsi/client", "script", false, RequestVerdict::Allow},
        {none, scripts_on, "https://accounts.google.com/o/oauth2/auth", "https://cdn.example/app.js", "script", false, RequestVerdict::Allow},
        {none, scripts_on, "https://p.example/", "https://cdn.example/app.css", "stylesheet", false, RequestVerdict::Allow},
        {everywhere, none, "https://p.example/", "https://any.example/a", "media", false, RequestVerdict::BlockVideo},
        {everywhere, none, "https://p.example/", "https://any.example/a.mp4", "xhr", false, RequestVerdict::Allow},
        {everywhere_aggressive, none, "https://p.example/", "https://any.example/a.mp4", "xhr", false, RequestVerdict::BlockVideo},
        {everywhere_aggressive, none, "https://p.example/", "https://any.example/a.js", "script", false, RequestVerdict::Allow},
        {youtube, none, "https://p.example/", "https://rr1---sn-abc.googlevideo.com/videoplayback", "media", false, RequestVerdict::BlockVideo},
        {youtube, none, "https://p.example/", "https://www.youtube.com/embed", "media", false, RequestVerdict::BlockVideo},
        {youtube, none, "https://p.example/", "https://notyoutube.com/x", "media", false, RequestVerdict::Allow},
        {youtube, none, "https://p.example/", "https://www.youtube.com/watch?v=1", "xhr", false, RequestVerdict::BlockVideo},
        {youtube, none, "https://p.example/", "https://other.example/watch?v=1", "xhr", false, RequestVerdict::Allow},
        {custom, none, "https://p.example/", "https://cdn.clips.example/a", "media", false, RequestVerdict::BlockVideo},
        {none, cookies_on, "https://www.example.co.uk/", "https://static.example.co.uk/a", "image", true, RequestVerdict::Allow},
        {none, cookies_on, "https://www.example.co.uk/", "https://other.co.uk/a", "image", true, RequestVerdict::StripCookies},
        {none, cookies_on, "https://a.example.com/", "https://b.example.com/a", "image", true, RequestVerdict::Allow},
        {none, cookies_on, "https://a.example.com/", "https://tracker.example/a", "image", true, RequestVerdict::StripCookies},
        {none, cookies_on, "https://a.example.com/", "https://tracker.example/a", "image", false, RequestVerdict::Allow},
        {none, cookies_on, "https://www.example.co.uk./", "https://tracker.co.uk./a", "image", true, RequestVerdict::StripCookies},
        {none, cookies_on, "https://www.example.co.uk./", "https://img.example.co.uk./a", "image", true, RequestVerdict::Allow},
        {none, cookies_on, "http://192.168.1.1/", "http://10.0.1.1/a", "image", true, RequestVerdict::StripCookies},
        {none, cookies_on, "http://192.168.1.1/", "http://192.168.1.1:8080/a", "image", true, RequestVerdict::Allow},
        {none, cookies_on, "http://[::1]/", "http://[::2]/", "image", true, RequestVerdict::StripCookies},
        {none, cookies_on, "about:blank", "https://x.example/a", "image", true, RequestVerdict::StripCookies},
        {none, none, "https://a.example.com/", "https://tracker.example/a", "image", true, RequestVerdict::Allow},
    };
    for (const auto& r : rows) {
        // Each row gets its own lock and a complete policy, so no row depends on the one before
        // it.
        a::PagePolicyLock lock;
        a::PagePolicy p = a::page_policy_from_settings(r.settings);
        p.workspaces["w"] = a::workspace_shields_from(json::array(), r.defaults);
        lock.replace(std::move(p));
        // Media blocking leaves the page's own "document" request alone and applies to http and
        // https addresses, so the wss row is allowed despite its .mp4 ending. Script blocking has
        // two exceptions for sign-in: the script may come from a sign-in address, or the page
        // itself may be one.
        EXPECT_EQ(a::judge_resource_request(lock, "w", r.page, r.request, r.context, r.cookie), r.verdict)
            << r.page << " -> " << r.request << " (" << r.context << ")";
    }
}

TEST(Shields, RegistrableDomains) {
    struct Row {
        const char* url;
        std::optional<std::string> site;
    };
    // A host that is itself a public suffix, like co.uk, is returned whole, as are localhost and
    // IP addresses. github.io and blogspot.com are on the public suffix list too, so foo.github.io
    // is a site of its own. The literal with "B\xC3\xBC" is split before "cher" because a hex
    // escape would otherwise take in the following "c".
    const Row rows[] = {
        {"https://www.example.co.uk/", "example.co.uk"},
        {"https://co.uk/", "co.uk"},
        // A fully qualified host keeps its dots but is looked up without them.
        {"https://www.example.co.uk./", "example.co.uk."},
        {"https://a.example.com../", "example.com.."},
        {"https://foo.github.io./", "foo.github.io."},
        {"https://a.b.example.com/", "example.com"},
        {"http://localhost:3000/", "localhost"},
        {"https://foo.blogspot.com/", "foo.blogspot.com"},
        {"https://B\xC3\xBC" "cher.example/", "xn--bcher-kva.example"},
        {"http://192.168.1.1/", "192.168.1.1"},
        {"http://[::1]/", "[::1]"},
        {"file:///x", std::nullopt},
        {"about:blank", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(a::registrable_domain(r.url), r.site) << r.url;
}

TEST(Shields, UrlHeuristics) {
    struct Video {
        const char* url;
        bool video;
    };
    // An extension counts at the end of the address or before "?" or "#", in any case:
    // clip.MP4?x=1 matches, a.ts.html doesn't. The dot is part of it, so ".ts" matches and "ts"
    // doesn't. Other marks may stand anywhere, even in the query, as /fbvideo shows. On fbcdn.net
    // the path decides: the t42 address is video and the t39 image isn't.
    const Video videos[] = {
        {"https://cdn.example/clip.MP4?x=1", true},
        {"https://cdn.example/a.ts", true},
        {".ts", true},
        {"https://cdn.example/a.ts.html", false},
        {"https://cdn.example/a.webm#t=1", true},
        {"https://cdn.example/a.m3u8", true},
        {"https://cdn.example/a.mpd", true},
        {"https://cdn.example/a.m4v", true},
        {"https://cdn.example/Video/1", true},
        {"https://cdn.example/x?y=/fbvideo", true},
        {"https://www.youtube.com/watch?v=abc", true},
        {"https://scontent.xx.fbcdn.net/v/t42.1790-2/vencode_x", true},
        {"https://scontent.xx.fbcdn.net/v/t39/img.jpg", false},
        {"https://cdn.example/api/data", false},
        {"ts", false},
    };
    for (const auto& v : videos) EXPECT_EQ(a::looks_like_video_url(v.url), v.video) << v.url;

    // The host is matched without regard to case, and an OAuth path is enough on any host. Plain
    // google.com is not a sign-in page.
    EXPECT_TRUE(a::is_sign_in_url("HTTPS://ACCOUNTS.GOOGLE.COM/x"));
    EXPECT_TRUE(a::is_sign_in_url("https://example.com/o/oauth2/auth"));
    EXPECT_FALSE(a::is_sign_in_url("https://google.com/"));

    EXPECT_EQ(a::origin_without_www("https://www.example.com:8443/x"), "https://example.com:8443");
    EXPECT_EQ(a::origin_without_www("https://example.com/"), "https://example.com");
    EXPECT_EQ(a::origin_without_www("ftp://www.example.com/"), std::nullopt);

    struct Key {
        const char* text;
        std::optional<std::string> key;
    };
    const Key keys[] = {
        {"  HTTPS://WWW.Example.com/path?x ", "example.com"},
        {"www.", std::nullopt},
        {"/", std::nullopt},
        {"example.com:8080", "example.com:8080"},
        {"user@example.com", "user@example.com"},
        {"http://https://x.example#f", "x.example"},
        {"https://http://x.example", "http:"},
        {"\xE3\x80\x80wWw.A.example\xE3\x80\x80", "a.example"},
        {"", std::nullopt},
    };
    // An empty result means no usable key, so a caller must check for it before matching hosts.
    for (const auto& k : keys) EXPECT_EQ(a::normalize_site_key(k.text), k.key) << k.text;
}
