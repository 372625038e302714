/*
 * Settles which shield switches hold for a page and turns them into a verdict on each request the
 * page makes. The switches are layered: policy defaults, then the workspace's defaults, then the
 * rules of the page's site, a later layer winning over an earlier one. Sign-in addresses and sites
 * with their shields down leave the layers aside and get a plain ShieldFlags{}. Two notions of a
 * site are at work: rules are found by web origin, while cookies are judged by registrable domain,
 * taken from the public suffix list.
 */
#include "address/shields.hpp"

#include <libpsl.h>

#include <array>
#include <span>

#include "address/url_acceptance.hpp"
#include "url/url.hpp"
#include "util/white_space.hpp"

namespace tarnix::address {
namespace {

// Google's account, OAuth 2.0, OpenID Connect, People API, identity-services
// script, client-library and user-content addresses.
constexpr std::array<std::string_view, 11> sign_in_patterns = {
    "accounts.google.com",
    "accounts.youtube.com",
    "myaccount.google.com",
    "oauth2.googleapis.com",
    "openidconnect.googleapis.com",
    "people.googleapis.com",
    "apis.google.com",
    "www.googleapis.com/oauth2",
    "www.google.com/accounts",
    "lh3.googleusercontent.com/a/",
    "/o/oauth2/",
};

// The order is a contract with flag_at: "blockScripts" at index 0 must be block_scripts there, and
// so on up to index 5. A new switch needs the same index in both places, since flag_at sends
// whatever it has no case for to block_media.
constexpr std::array<std::string_view, 6> shield_keys = {
    "blockScripts", "httpsUpgrade", "blockThirdPartyCookies", "blockPopups", "blockAutoplay", "blockMedia",
};

// The pointer leads into `f`, so the caller sets the flag through it.
bool* flag_at(ShieldFlags& f, std::size_t i) {
    switch (i) {
    case 0: return &f.block_scripts;
    case 1: return &f.https_upgrade;
    case 2: return &f.block_third_party_cookies;
    case 3: return &f.block_popups;
    case 4: return &f.block_autoplay;
    default: return &f.block_media;
    }
}

// Changes A to Z alone ('A' is 65, plus 32 gives 97, 'a'). Other bytes, UTF-8 sequences included,
// stay as they are whatever the locale.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string without_first_www(std::string text) {
    const std::size_t at = text.find("://www.");
    if (at != std::string::npos) text.replace(at, 7, "://");
    return text;
}

// Null both for an absent key and for a value that is no object, so callers can probe JSON of any
// shape without an exception. The pointer leads into `object` and is good only as long as that
// lives.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The request's host without a leading "www." against the list: "*", the
// same host, or a subdomain of an entry.
bool host_matches(std::string_view request_url, const std::vector<std::string>& hosts) {
    std::string host;
    // A URL that does not parse leaves the host empty, which a "*" entry still matches.
    if (auto u = url::Url::parse(request_url)) host = u->host();
    std::string_view h = host;
    if (h.size() >= 4 && h.starts_with("www.")) h.remove_prefix(4);
    for (const auto& entry : hosts) {
        if (entry == "*" || h == entry) return true;
        // The byte before the ending must be a dot. With the entry "video.com" (9 bytes),
        // "cdn.video.com" has '.' at 13 - 9 - 1 = 3 and matches, while "notvideo.com" has 't' at
        // 12 - 9 - 1 = 2 and does not. The size test comes first so that the index cannot wrap
        // below zero.
        if (h.size() > entry.size() && h.ends_with(entry) && h[h.size() - entry.size() - 1] == '.') return true;
    }
    return false;
}

// The list is loaded on the first call and kept from then on; the static's initialiser runs once
// even when several threads arrive together.
const psl_ctx_t* suffix_list() {
    // The newer of the distribution's list file and the copy built into libpsl.
    static const psl_ctx_t* ctx = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

}  // namespace

std::span<const std::string_view> sign_in_pattern_list() { return sign_in_patterns; }

bool is_sign_in_url(std::string_view url) {
    // The patterns are lower case, so the URL is made so too. The search covers the whole text
    // because entries such as "/o/oauth2/" name a path and no host.
    const std::string lower = ascii_lower(url);
    for (auto p : sign_in_patterns) {
        if (lower.find(p) != std::string::npos) return true;
    }
    return false;
}

bool looks_like_video_url(std::string_view url) {
    const std::string lower = ascii_lower(url);
    const std::string_view whole = lower;
    // Endings are tested without query and fragment, so "/a.mp4?t=1" counts as "/a.mp4". With
    // neither present the search gives npos and substr keeps the whole text.
    const std::string_view front = whole.substr(0, whole.find_first_of("?#"));
    if (front.size() >= 4 && (front.ends_with(".mp4") || front.ends_with(".m4v") || front.ends_with(".mpd"))) return true;
    if (front.size() >= 3 && front.ends_with(".ts")) return true;
    if (front.size() >= 5 && (front.ends_with(".webm") || front.ends_with(".m3u8"))) return true;
    // These look at the whole URL: "/watch?v=" reaches past the '?' and could never be found in
    // `front`.
    if (whole.find("/video") != std::string_view::npos || whole.find("/fbvideo") != std::string_view::npos ||
        whole.find("/watch?v=") != std::string_view::npos) {
        return true;
    }
    return whole.find("fbcdn") != std::string_view::npos &&
           (whole.find("video") != std::string_view::npos || whole.find("vencode") != std::string_view::npos);
}

std::optional<std::string> origin_without_www(std::string_view url) {
    return web_origin_of(without_first_www(std::string(url)));
}

std::optional<std::string> normalize_site_key(std::string_view text) {
    std::string s = ascii_lower(trim_white_space(text));
    std::string_view v = s;
    if (v.starts_with("http://")) v.remove_prefix(7);
    if (v.starts_with("https://")) v.remove_prefix(8);
    v = v.substr(0, v.find_first_of("#/?"));
    if (v.size() > 3 && v.starts_with("www.")) v.remove_prefix(4);
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

ShieldFlags effective_site_shields(const PagePolicy& policy, std::string_view workspace_id, std::string_view page_url) {
    // Returned before any look-up, so neither policy defaults nor site rules reach a sign-in page.
    if (is_sign_in_url(page_url)) return ShieldFlags{};
    const auto ws = policy.workspaces.find(std::string(workspace_id));
    // `entry`, and `site` below, point into the policy instead of copying from it, which is why
    // the read lock must last until this function returns.
    const WorkspaceShields* entry = ws == policy.workspaces.end() ? nullptr : &ws->second;

    const nlohmann::json* site = nullptr;
    if (entry) {
        if (auto origin = web_origin_of(page_url)) {
            const std::string bare = without_first_www(*origin);
            for (const auto& [key, rules] : entry->site_rules) {
                if (key == *origin || key == bare) {
                    site = &rules;
                    break;
                }
            }
        }
    }
    if (site) {
        // Only a JSON true takes the shields down; the text "true" or the number 1 does not.
        const auto* down = member(*site, "shieldsDown");
        if (down && down->is_boolean() && down->get<bool>()) return ShieldFlags{};
    }
    ShieldFlags flags = policy.defaults;
    for (std::size_t i = 0; i < shield_keys.size(); ++i) {
        const nlohmann::json* value = site ? member(*site, shield_keys[i]) : nullptr;
        // The workspace is asked only when the site has no such key. A site value of another type,
        // null included, still hides the workspace's value and then fails the boolean test,
        // leaving the policy default.
        if (!value && entry) value = member(entry->shield_defaults, shield_keys[i]);
        if (value && value->is_boolean()) *flag_at(flags, i) = value->get<bool>();
    }
    return flags;
}

ShieldFlags effective_shields_locked(const PagePolicyLock& policy, std::string_view workspace_id,
                                     std::string_view page_url) {
    return policy.read([&](const PagePolicy& p) { return effective_site_shields(p, workspace_id, page_url); });
}

// There is no site layer here: a boolean "blockAds" of the workspace decides, and an unknown
// workspace, a missing key or a value of another type falls back to the policy's default.
bool ad_blocking_enabled(const PagePolicyLock& policy, std::string_view workspace_id) {
    return policy.read([&](const PagePolicy& p) {
        const auto ws = p.workspaces.find(std::string(workspace_id));
        if (ws != p.workspaces.end()) {
            const auto* v = member(ws->second.shield_defaults, "blockAds");
            if (v && v->is_boolean()) return v->get<bool>();
        }
        return p.ad_blocking_default;
    });
}

std::optional<std::string> registrable_domain(std::string_view text) {
    auto u = url::Url::parse(text);
    if (!u || !u->has_host() || u->host().empty()) return std::nullopt;
    // libpsl expects lower-case names, and callers compare the results byte by byte.
    const std::string host = ascii_lower(u->host());
    const auto kind = u->host_kind();
    // Addresses have no public suffix: each one is a site of its own.
    if (kind == url::HostKind::Ipv4 || kind == url::HostKind::Ipv6) return host;
    // libpsl misreads trailing dots ("www.example.co.uk." gives "co.uk.", which
    // would make every such host one site): look up without them, put them back.
    const std::size_t end = host.find_last_not_of('.');
    if (end == std::string::npos) return host;
    const std::string name = host.substr(0, end + 1);
    const std::string_view dots = std::string_view(host).substr(end + 1);
    const psl_ctx_t* psl = suffix_list();
    const char* domain = psl ? psl_registrable_domain(psl, name.c_str()) : nullptr;
    return (domain ? std::string(domain) : name) + std::string(dots);
}

RequestVerdict judge_resource_request(const PagePolicyLock& policy, std::string_view workspace_id,
                                      std::string_view page_url, std::string_view request_url,
                                      std::string_view context, bool has_cookie_header) {
    // The page's own document passes; only what it loads is judged.
    if (context == "document") return RequestVerdict::Allow;
    if (is_sign_in_url(request_url) || request_url.size() < 4 || !request_url.starts_with("http")) {
        return RequestVerdict::Allow;
    }
    struct Snapshot {
        ShieldFlags flags;
        std::vector<std::string> hosts;
        bool aggressive;
    };
    // One read takes all three values, so they belong to the same state of the policy, and the URL
    // work below runs on the copy without holding up writers.
    const Snapshot snap = policy.read([&](const PagePolicy& p) {
        return Snapshot{effective_site_shields(p, workspace_id, page_url), p.video_hosts, p.video_aggressive};
    });
    if (context == "media") {
        if (snap.flags.block_media) return RequestVerdict::BlockVideo;
        if (!snap.hosts.empty() && host_matches(request_url, snap.hosts)) return RequestVerdict::BlockVideo;
    } else {
        // Outside "media" the context does not speak of video, so the address has to. A listed
        // host is blocked here only with the aggressive switch on and a video-like address: its
        // "/clip" is stopped as "media" but passes as an image.
        const bool video = looks_like_video_url(request_url);
        if (snap.flags.block_media && video) return RequestVerdict::BlockVideo;
        if (!snap.hosts.empty() && snap.aggressive && video && host_matches(request_url, snap.hosts)) {
            return RequestVerdict::BlockVideo;
        }
    }
    // Comes after the video tests, so a script request that they catch is reported as BlockVideo.
    if (context == "script" && snap.flags.block_scripts) return RequestVerdict::BlockScript;
    // Without a cookie header there is nothing to strip, and both domain look-ups are saved.
    if (snap.flags.block_third_party_cookies && has_cookie_header) {
        const auto request_site = registrable_domain(request_url);
        const auto page_site = registrable_domain(page_url);
        if (!request_site || !page_site || *request_site != *page_site) return RequestVerdict::StripCookies;
    }
    return RequestVerdict::Allow;
}

}  // namespace tarnix::address
