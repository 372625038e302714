/*
 * Files each view under a rising number, from 1, and hands it out once: a second `take` gives
 * null.
 */
#include "gtk/held_popups.hpp"

#include "gtk/tab_webview.hpp"

namespace tarnix::platform::gtk {

HeldPopups::HeldPopups() = default;
// Defined here because destroying the map needs the complete `TabWebview`.
HeldPopups::~HeldPopups() = default;

std::uint64_t HeldPopups::hold(std::unique_ptr<TabWebview> view) {
    views_.emplace(++last_, std::move(view));
    return last_;
}

std::unique_ptr<TabWebview> HeldPopups::take(std::uint64_t popup) {
    auto node = views_.extract(popup);
    return node ? std::move(node.mapped()) : nullptr;
}

}  // namespace tarnix::platform::gtk
