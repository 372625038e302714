#pragma once
// The bookkeeping of a tab's site-script registrations: one per host, the newest
// four kept (and the current page's, however many came after it), an identical one
// reused, a changed one replaced. The engine owns the
// registrations themselves; this says which to add and which to remove. platform::Window
// thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tarnix::engine_shared {

// The host part of the parsed address; empty when it does not parse or has none.
std::string address_host(std::string_view address);
// The change marker of a site script (all its parts).
std::uint64_t site_script_hash(const platform::SiteScript& script);

class SiteScriptRegistry {
public:
    static constexpr std::size_t kMaxRegistrations = 4;

    struct Registration {
        std::string host;
        std::optional<std::string> id;  // none until the engine has registered it
        std::uint64_t hash = 0;
        std::uint64_t sequence = 0;
    };
    struct Plan {
        std::vector<std::string> remove;       // engine ids, in order
        std::optional<std::uint64_t> add;      // the sequence number of the registration to make
    };

    Plan apply(const std::string& host, std::uint64_t hash, bool script_empty, bool drop_other_hosts);
    // The host of the page the tab shows: its registration outlives the cap, so that
    // the navigations of its frames to other hosts do not take its scripts away.
    void set_current(std::string host) { current_ = std::move(host); }
    // The engine registered the scripts of `sequence` as `id`; false when that
    // registration is gone meanwhile (the caller removes `id` again).
    bool registered(std::uint64_t sequence, std::string id);
    const std::vector<Registration>& registrations() const { return list_; }

private:
    std::vector<Registration> list_;  // oldest first
    std::string current_;
    std::uint64_t next_ = 0;
};

}  // namespace tarnix::engine_shared
