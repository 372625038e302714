/*
 * Decides which addresses content may show: by scheme first, then by host for http(s) and by
 * registered id for extension pages. The text-taking functions parse and then ask is_allowed_url,
 * parse_allowed_url being the stricter one about about: pages. Two process-wide stores back the
 * extension test, the known ids and the ad-block id, each behind its own mutex, and an extension
 * page is refused until its id is in one of them.
 */
#include "address/url_acceptance.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "url/origin.hpp"

namespace tarnix::address {
namespace {

struct KnownIds {
    std::shared_mutex mutex;
    std::vector<std::string> ids;
};
KnownIds& known_ids() {
    static KnownIds k;
    return k;
}

struct AdblockId {
    std::mutex mutex;
    std::optional<std::string> id;
};
AdblockId& adblock_id() {
    static AdblockId a;
    return a;
}

bool is_framework_local_host(std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    // Trailing dots are gone by now, so "ipc.localhost." is recognised as "ipc.localhost".
    if (host.empty()) return false;  // a host of dots only
    return std::find(framework_local_hosts.begin(), framework_local_hosts.end(), host) != framework_local_hosts.end();
}

}  // namespace

bool is_allowed_url(const url::Url& u) {
    const std::string_view s = u.scheme();
    if (s == "tel" || s == "blob" || s == "data" || s == "about" || s == "mailto") return true;
    if (s == "http" || s == "https") return !u.has_host() || !is_framework_local_host(u.host());
    if (s == "view-source") {
        const std::string& text = u.href();
        // The prefix is 12 characters long; the std::min below keeps substr from throwing on a
        // shorter text.
        constexpr std::size_t prefix = std::string_view("view-source:").size();
        auto inner = url::Url::parse(std::string_view(text).substr(std::min(prefix, text.size())));
        // Only http(s) gets past this line, so the recursion goes one level deep and view-source
        // cannot nest.
        if (!inner || (inner->scheme() != "http" && inner->scheme() != "https")) return false;
        return is_allowed_url(*inner);
    }
    if (s == "chrome-extension") return is_known_extension_url(u);
    return false;
}

bool is_allowed_navigation(std::string_view address) {
    auto u = url::Url::parse(address);
    return u && is_allowed_url(*u);
}

std::optional<url::Url> parse_allowed_url(std::string_view text) {
    auto u = url::Url::parse(text);
    if (!u) return std::nullopt;
    // Must come before the scheme test, which turns away the other about: pages that
    // is_allowed_url would accept.
    if (u->href() == "about:blank") return std::move(*u);
    if (u->scheme() == "about") return std::nullopt;
    if (!is_allowed_url(*u)) return std::nullopt;
    return std::move(*u);
}

bool is_http_url(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

std::optional<std::string> web_origin_of(std::string_view text) {
    auto u = url::Url::parse(text);
    if (!u || (u->scheme() != "http" && u->scheme() != "https")) return std::nullopt;
    return url::origin_of(*u).serialize();
}

void register_extension_id(std::string_view id) {
    auto& k = known_ids();
    // Search and insertion share one exclusive lock, so two callers with the same id cannot both
    // add it.
    std::unique_lock lock(k.mutex);
    if (std::find(k.ids.begin(), k.ids.end(), id) != k.ids.end()) return;
    k.ids.emplace_back(id);
}

bool is_known_extension_url(const url::Url& u) {
    if (u.scheme() != "chrome-extension") return false;
    // The ad-block id is read under its own lock before the known-id lock.
    if (const auto adblock = builtin_adblock_id(); adblock && u.has_host() && u.host() == *adblock) return true;
    auto& k = known_ids();
    std::shared_lock lock(k.mutex);
    if (!u.has_host()) return false;
    return std::find(k.ids.begin(), k.ids.end(), u.host()) != k.ids.end();
}

void set_builtin_adblock_id(std::optional<std::string> id) {
    auto& a = adblock_id();
    std::lock_guard lock(a.mutex);
    a.id = std::move(id);
}

std::optional<std::string> builtin_adblock_id() {
    auto& a = adblock_id();
    std::lock_guard lock(a.mutex);
    // A copy made under the lock, so no caller holds a reference to a value that another thread
    // may replace.
    return a.id;
}

}  // namespace tarnix::address
