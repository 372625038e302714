/*
 * Turns plain-http addresses of hosts that are not local into https ones. A tab's object first
 * asks its shield predicate, then converts the address, and posts an event only when a new address
 * results.
 */
#include "engine_shared/navigation_events.hpp"

#include <utility>

#include "url/host.hpp"
#include "url/url.hpp"

namespace tarnix::engine_shared {

bool is_local_host(std::string_view host) {
    if (host == "localhost") return true;
    if (host.size() > 9 && host.ends_with(".localhost")) return true;
    if (host.size() >= 6 && host.ends_with(".local")) return true;
    // Any host in brackets, such as "[::1]", counts as local by the line below, whatever the two
    // parsers make of it.
    if (!host.empty() && (url::parse_ipv4(host) || url::parse_ipv6(host))) return true;
    return !host.empty() && host.front() == '[';
}

std::optional<std::string> https_upgrade_target(std::string_view address) {
    auto parsed = url::Url::parse(address);
    if (!parsed || parsed->scheme() != "http" || is_local_host(parsed->host())) return std::nullopt;
    url::Url upgraded = *parsed;
    if (!upgraded.set_protocol("https")) return std::nullopt;
    return upgraded.href();
}

TabNavigationEvents::TabNavigationEvents(platform::PageEventSink sink, std::function<bool(std::string_view)> upgrade_wanted)
    : sink_(std::move(sink)), upgrade_wanted_(std::move(upgrade_wanted)) {}

std::optional<std::string> TabNavigationEvents::upgraded(std::string_view address) {
    // An empty predicate means no upgrade. A yes is not enough either: a local or already https
    // address still gives none and posts nothing.
    if (!upgrade_wanted_ || !upgrade_wanted_(address)) return std::nullopt;
    auto target = https_upgrade_target(address);
    if (target) post_page_event(sink_, platform::page::ShieldBlock{*target, platform::ShieldKind::HttpsUpgrade});
    return target;
}

}  // namespace tarnix::engine_shared
