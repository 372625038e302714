#pragma once
// What the engines' navigation and document event sources share: which pages the
// HTTPS-upgrade shield leaves alone, the upgraded address, the tab's current
// document address, and turning what the engine reports into page events. Each
// engine calls these from its own signals, on the window thread; nothing here waits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_event.hpp"

namespace tarnix::platform {

// Icons larger than this are dropped rather than sent in part.
inline constexpr std::size_t kFaviconMaxBytes = 131072;
inline constexpr std::size_t kFaviconReadStep = 8192;

// localhost and its subdomains, ".local" names, and every IP address.
bool is_local_host(std::string_view host);

// The "https:" form of an "http:" address of a host that is not local (an explicit
// port 443 goes, any other stays); none for every other address.
std::optional<std::string> https_upgrade_target(std::string_view address);

// Reads a stream in steps of `kFaviconReadStep` bytes; `read` fills the buffer and
// answers the count (0 at the end) or none on failure. A failure, or more than
// `kFaviconMaxBytes` in all, gives no bytes: a partial icon is never used.
using StreamRead = std::function<std::optional<std::size_t>(std::uint8_t* buffer, std::size_t size)>;
std::vector<std::uint8_t> read_icon_capped(const StreamRead& read);

// "data:image/png;base64," and the PNG bytes; empty for no bytes (no usable icon).
std::string favicon_data_url(const std::vector<std::uint8_t>& png);

// The address of the tab's current top-level document, shared by its event
// sources: set when a navigation goes ahead, adjusted when its document loaded.
class PageAddress {
public:
    std::string get() const;
    void set(std::string address);
    // A loaded document's address replaces the one kept when the two differ apart
    // from their fragments.
    void adjust_to_document(std::string_view address);

private:
    mutable std::mutex mutex_;
    std::string address_;
};

// What the engine does with a navigation that is about to start.
struct NavigationVerdict {
    // Cancel it and navigate here instead (the HTTPS upgrade); none lets it go ahead.
    std::optional<std::string> redirect_to;
};

// The navigation and document event sources of one tab webview.
class TabNavigationEvents {
public:
    // `upgrade_wanted` answers whether the HTTPS-upgrade shield is on for a page.
    TabNavigationEvents(PageEventSink sink, std::function<bool(std::string_view address)> upgrade_wanted,
                        std::shared_ptr<PageAddress> page_address);

    // A top-level navigation is about to start: an upgraded "http:" address posts
    // the shield's action and is redirected; any other goes ahead, becomes the
    // page's address and posts `LoadStarted`.
    NavigationVerdict navigation_starting(std::string_view address);
    // The upgrade alone, for an engine that reports a load's start by itself: the
    // "https:" address when the shield replaces this top-level navigation (its
    // action is then posted), none when it goes ahead.
    std::optional<std::string> upgraded(std::string_view address);
    // `new_document` false: the address changed within the same document.
    void source_changed(std::string address, bool new_document);
    void title_changed(std::string title);
    // None: the engine gave no details, which counts as a failure.
    void navigation_completed(std::optional<bool> success);
    void history_changed(bool can_go_back, bool can_go_forward);
    void fullscreen_changed(bool full_screen);
    // The page's icon as PNG bytes; none or empty when it has no usable one.
    void favicon_loaded(const std::vector<std::uint8_t>& png);

    const std::shared_ptr<PageAddress>& page_address() const { return page_address_; }

private:
    PageEventSink sink_;
    std::function<bool(std::string_view)> upgrade_wanted_;
    std::shared_ptr<PageAddress> page_address_;
};

}  // namespace tarnix::platform
