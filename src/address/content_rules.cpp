#include "address/content_rules.hpp"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "address/shields.hpp"
#include "address/url_acceptance.hpp"

namespace tarnix::address {
namespace {

using nlohmann::json;

// The engine's regular expressions have no alternation: every special character
// of a literal is escaped one by one.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Pages of exactly this origin.
std::string top_url_of(std::string_view origin) { return "^" + escape(origin) + "/"; }

struct SiteFlags {
    std::string top_url;
    ShieldFlags flags;
};

// The engine takes at most one top-url condition per trigger: on by default means
// everywhere but the sites (and sign-in pages) that turn it off; off by default,
// only on the sites that turn it on.
void add_switch(json& rules, bool on_by_default, const std::vector<SiteFlags>& sites, bool ShieldFlags::*flag,
                const json& trigger, const json& action) {
    std::vector<std::string> exceptions;
    for (const auto& s : sites) {
        if (s.flags.*flag != on_by_default) exceptions.push_back(s.top_url);
    }
    json t = trigger;
    if (on_by_default) {
        for (auto p : sign_in_pattern_list()) exceptions.push_back(escape(p));
        t["unless-top-url"] = exceptions;
    } else {
        if (exceptions.empty()) return;
        t["if-top-url"] = exceptions;
    }
    rules.push_back({{"trigger", t}, {"action", action}});
}

const json kBlock = {{"type", "block"}};

// The request addresses that look like video (the engine matches without case).
const char* const kVideoAddresses[] = {
    "\\.mp4([?#].*)?$", "\\.m4v([?#].*)?$", "\\.mpd([?#].*)?$", "\\.ts([?#].*)?$", "\\.webm([?#].*)?$",
    "\\.m3u8([?#].*)?$", "/video", "/fbvideo", "/watch\\?v=", "fbcdn.*video", "video.*fbcdn", "fbcdn.*vencode",
    "vencode.*fbcdn",
};

const char* const kNotMedia[] = {"document", "image", "style-sheet", "script", "font", "raw", "svg-document", "ping", "fetch", "websocket", "other"};

// The local hosts the upgrade leaves alone.
const char* const kLocalHttp[] = {"^http://localhost[:/]", "^http://[^/]*\\.localhost[:/]", "^http://[^/]*\\.local[:/]",
                                  "^http://[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+[:/]", "^http://\\["};

}  // namespace

std::string shield_content_rules(const PagePolicyLock& policy, std::string_view workspace_id) {
    struct Snapshot {
        ShieldFlags defaults;
        std::vector<SiteFlags> sites;
        std::vector<std::string> video_hosts;
        bool aggressive = true;
    };
    Snapshot snap = policy.read([&](const PagePolicy& p) {
        Snapshot s;
        s.defaults = effective_site_shields(p, workspace_id, "");
        s.video_hosts = p.video_hosts;
        s.aggressive = p.video_aggressive;
        auto ws = p.workspaces.find(std::string(workspace_id));
        if (ws == p.workspaces.end()) return s;
        // A key without "www." also stands for the "www." site, unless an earlier key
        // took it: each concrete origin is resolved as a page of it would be.
        std::set<std::string> seen;
        for (const auto& [key, _] : ws->second.site_rules) {
            auto origin = web_origin_of(key);
            if (!origin) continue;
            std::vector<std::string> origins{*origin};
            if (auto at = origin->find("://"); at != std::string::npos && origin->compare(at + 3, 4, "www.") != 0) {
                origins.push_back(origin->substr(0, at + 3) + "www." + origin->substr(at + 3));
            }
            for (const auto& o : origins) {
                if (!seen.insert(o).second) continue;
                s.sites.push_back({top_url_of(o), effective_site_shields(p, workspace_id, o + "/")});
            }
        }
        return s;
    });

    json rules = json::array();
    // The upgrade goes first: the exemptions of local hosts that follow it cancel
    // only it.
    add_switch(rules, snap.defaults.https_upgrade, snap.sites, &ShieldFlags::https_upgrade,
               {{"url-filter", "^http://"}},
               {{"type", "make-https"}});
    if (!rules.empty()) {
        for (const char* local : kLocalHttp) {
            rules.push_back({{"trigger", {{"url-filter", local}}}, {"action", {{"type", "ignore-previous-rules"}}}});
        }
    }
    add_switch(rules, snap.defaults.block_scripts, snap.sites, &ShieldFlags::block_scripts,
               {{"url-filter", ".*"}, {"resource-type", {"script"}}}, kBlock);
    add_switch(rules, snap.defaults.block_third_party_cookies, snap.sites, &ShieldFlags::block_third_party_cookies,
               {{"url-filter", ".*"}, {"load-type", {"third-party"}}}, {{"type", "block-cookies"}});
    add_switch(rules, snap.defaults.block_media, snap.sites, &ShieldFlags::block_media,
               {{"url-filter", ".*"}, {"resource-type", {"media"}}}, kBlock);
    for (const char* video : kVideoAddresses) {
        add_switch(rules, snap.defaults.block_media, snap.sites, &ShieldFlags::block_media,
                   {{"url-filter", video}, {"resource-type", kNotMedia}}, kBlock);
    }
    // The video sites: media from their hosts everywhere, and with the aggressive
    // flag every request of theirs that looks like video.
    for (const auto& host : snap.video_hosts) {
        std::string filter = host == "*" ? ".*" : "^[a-z]+://([^/]*\\.)?" + escape(host) + "[:/]";
        rules.push_back({{"trigger", {{"url-filter", filter}, {"resource-type", {"media"}}}}, {"action", kBlock}});
        if (!snap.aggressive) continue;
        for (const char* video : kVideoAddresses) {
            // One expression per rule: the host part and the video part in turn.
            std::string both = host == "*" ? std::string(video) : filter + ".*" + video;
            rules.push_back({{"trigger", {{"url-filter", both}, {"resource-type", kNotMedia}}}, {"action", kBlock}});
        }
    }
    if (rules.empty()) return "";
    // Requests of the sign-in flow are never touched.
    for (auto p : sign_in_pattern_list()) {
        rules.push_back({{"trigger", {{"url-filter", escape(p)}}}, {"action", {{"type", "ignore-previous-rules"}}}});
    }
    return rules.dump();
}

}  // namespace tarnix::address
