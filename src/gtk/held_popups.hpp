#pragma once
// The views built for pages' new windows: WebKit needs one the moment a page asks,
// the tab that shows it comes later. Each waits here under its number until its
// tab takes it over, or until the application lets go of it. Window thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace tarnix::platform::gtk {

class TabWebview;

class HeldPopups {
public:
    // Beyond this many waiting, a page's new window gets no view of its own.
    static constexpr std::size_t kLimit = 8;

    HeldPopups();
    ~HeldPopups();
    HeldPopups(const HeldPopups&) = delete;
    HeldPopups& operator=(const HeldPopups&) = delete;

    bool full() const { return views_.size() >= kLimit; }
    // The number it is held under; never 0.
    std::uint64_t hold(std::unique_ptr<TabWebview> view);
    // Null when nothing is held under `popup`.
    std::unique_ptr<TabWebview> take(std::uint64_t popup);

private:
    std::uint64_t last_ = 0;
    std::map<std::uint64_t, std::unique_ptr<TabWebview>> views_;
};

}  // namespace tarnix::platform::gtk
