/*
 * Turns what an engine reports about a tab into page events on its sink, and decides on HTTPS
 * upgrades before a navigation starts. A redirected navigation ends there: it changes neither the
 * page address nor posts a load start. The page address is shared with other holders and guarded
 * by its own mutex.
 */
#include "platform/navigation_events.hpp"

#include <utility>

#include "secrets/secrets.hpp"
#include "url/host.hpp"
#include "url/url.hpp"

namespace tarnix::platform {

namespace {

std::string_view before_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

// The comparisons are case-sensitive, so the host must come in lower case. The dot in the suffixes
// matters: "app.localhost" is local, "notlocalhost" is not.
bool is_local_host(std::string_view host) {
    if (host == "localhost") return true;
    if (host.size() > 9 && host.ends_with(".localhost")) return true;
    if (host.size() >= 6 && host.ends_with(".local")) return true;
    if (!host.empty() && (url::parse_ipv4(host) || url::parse_ipv6(host))) return true;
    // A host in brackets, such as "[::1]", is an IPv6 literal and counts as local without being
    // parsed.
    return !host.empty() && host.front() == '[';
}

std::optional<std::string> https_upgrade_target(std::string_view address) {
    auto parsed = url::Url::parse(address);
    if (!parsed || parsed->scheme() != "http" || is_local_host(parsed->host())) return std::nullopt;
    url::Url upgraded = *parsed;
    if (!upgraded.set_protocol("https")) return std::nullopt;
    return upgraded.href();
}

std::vector<std::uint8_t> read_icon_capped(const StreamRead& read) {
    std::vector<std::uint8_t> collected;
    std::uint8_t buffer[kFaviconReadStep];
    for (;;) {
        auto got = read(buffer, sizeof buffer);
        // A count above the buffer's size is treated as a failure, since the insert below would
        // read past the buffer.
        if (!got || *got > sizeof buffer) return {};
        // This test must stand before the end test, or an icon whose last step crossed the limit
        // would be returned. Exactly 131072 bytes, 16 full steps, pass; one byte more is refused
        // on the next read.
        if (collected.size() > kFaviconMaxBytes) return {};
        if (*got == 0) return collected;
        collected.insert(collected.end(), buffer, buffer + *got);
    }
}

std::string favicon_data_url(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return {};
    return "data:image/png;base64," + secrets::base64_encode(png);
}

std::string PageAddress::get() const {
    std::lock_guard lock(mutex_);
    return address_;
}

void PageAddress::set(std::string address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

void PageAddress::adjust_to_document(std::string_view address) {
    std::lock_guard lock(mutex_);
    // When only the fragments differ the kept address stays, including its own fragment.
    if (before_fragment(address) != before_fragment(address_)) address_ = std::string(address);
}

TabNavigationEvents::TabNavigationEvents(PageEventSink sink, std::function<bool(std::string_view)> upgrade_wanted,
                                         std::shared_ptr<PageAddress> page_address)
    : sink_(std::move(sink)), upgrade_wanted_(std::move(upgrade_wanted)), page_address_(std::move(page_address)) {}

// Each call that finds a target posts the event, so an engine should use either this or
// navigation_starting for one navigation, not both. The event carries the upgraded address, not
// the one asked for.
std::optional<std::string> TabNavigationEvents::upgraded(std::string_view address) {
    if (!upgrade_wanted_ || !upgrade_wanted_(address)) return std::nullopt;
    auto target = https_upgrade_target(address);
    if (target) post_page_event(sink_, page::ShieldBlock{*target, ShieldKind::HttpsUpgrade});
    return target;
}

NavigationVerdict TabNavigationEvents::navigation_starting(std::string_view address) {
    if (auto target = upgraded(address)) return NavigationVerdict{std::move(target)};
    page_address_->set(std::string(address));
    post_page_event(sink_, page::LoadStarted{});
    return {};
}

void TabNavigationEvents::source_changed(std::string address, bool new_document) {
    post_page_event(sink_, page::Url{std::move(address), !new_document});
}

void TabNavigationEvents::title_changed(std::string title) { post_page_event(sink_, page::Title{std::move(title)}); }

void TabNavigationEvents::navigation_completed(std::optional<bool> success) {
    post_page_event(sink_, page::LoadFinished{success.value_or(false)});
}

void TabNavigationEvents::history_changed(bool can_go_back, bool can_go_forward) {
    post_page_event(sink_, page::History{can_go_back, can_go_forward});
}

void TabNavigationEvents::fullscreen_changed(bool full_screen) {
    post_page_event(sink_, page::FullScreen{full_screen});
}

void TabNavigationEvents::favicon_loaded(const std::vector<std::uint8_t>& png) {
    post_page_event(sink_, page::Favicon{favicon_data_url(png)});
}

}  // namespace tarnix::platform
