#pragma once
// What the engines' navigation event sources share: which pages the HTTPS-upgrade
// shield leaves alone, and the upgraded address with the shield's page event. Each
// engine calls these from its own signals, on the window thread; nothing here waits.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_event.hpp"

namespace tarnix::engine_shared {

// localhost and its subdomains, ".local" names, and every IP address.
bool is_local_host(std::string_view host);

// The "https:" form of an "http:" address of a host that is not local (an explicit
// port 443 goes, any other stays); none for every other address.
std::optional<std::string> https_upgrade_target(std::string_view address);

// The HTTPS upgrade of one tab webview's top-level navigations.
class TabNavigationEvents {
public:
    // `upgrade_wanted` answers whether the HTTPS-upgrade shield is on for a page.
    TabNavigationEvents(platform::PageEventSink sink, std::function<bool(std::string_view address)> upgrade_wanted);

    // The "https:" address when the shield replaces this top-level navigation (its
    // action is then posted), none when it goes ahead.
    std::optional<std::string> upgraded(std::string_view address);

private:
    platform::PageEventSink sink_;
    std::function<bool(std::string_view)> upgrade_wanted_;
};

}  // namespace tarnix::engine_shared
