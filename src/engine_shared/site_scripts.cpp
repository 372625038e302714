/*
 * Keeps a list of script registrations ordered from least to most recently applied. `apply`
 * changes the list at once and returns the engine work as a plan; the engine later reports its id
 * through `registered`, matched by sequence number.
 */
#include "engine_shared/site_scripts.hpp"

#include <algorithm>

#include "url/url.hpp"
#include "util/siphash.hpp"

namespace tarnix::engine_shared {

std::string address_host(std::string_view address) {
    auto u = url::Url::parse(address);
    if (!u || !u->has_host()) return "";
    return std::string(u->host());
}

std::uint64_t site_script_hash(const platform::SiteScript& script) {
    // Parts are joined with a byte no script text holds.
    std::string all = script.start;
    for (const auto& r : script.ready) all += '\0' + r;
    return util::siphash13_text(all);
}

SiteScriptRegistry::Plan SiteScriptRegistry::apply(const std::string& host, std::uint64_t hash, bool script_empty,
                                                   bool drop_other_hosts) {
    Plan plan;
    auto take = [&](const Registration& r) {
        // An entry still without an id gives the engine nothing to remove yet. Once it has left
        // the list, `registered` finds no such sequence and returns false.
        if (r.id) plan.remove.push_back(*r.id);
    };
    if (drop_other_hosts) {
        std::vector<Registration> kept;
        for (auto& r : list_) {
            if (r.host != host) {
                take(r);
            } else {
                kept.push_back(std::move(r));
            }
        }
        list_ = std::move(kept);
    }
    bool add = false;
    auto it = std::ranges::find(list_, host, &Registration::host);
    if (it != list_.end() && it->hash == hash) {
        // Unchanged script: the entry keeps its id and sequence and only moves to the newest end,
        // so the cap reaches it last.
        Registration same = std::move(*it);
        list_.erase(it);
        list_.push_back(std::move(same));
    } else {
        if (it != list_.end()) {
            take(*it);
            list_.erase(it);
        }
        // An empty script only takes away the host's former entry.
        add = !script_empty;
    }
    if (add) {
        plan.add = ++next_;
        list_.push_back({host, std::nullopt, hash, *plan.add});
    }
    while (list_.size() > kMaxRegistrations) {
        // Always finds an entry: hosts are unique in the list, so of five at most one is the
        // current page's. The entry just added is last and therefore not the one taken.
        auto oldest = std::ranges::find_if(list_, [&](const Registration& r) { return r.host != current_; });
        take(*oldest);
        list_.erase(oldest);
    }
    return plan;
}

bool SiteScriptRegistry::registered(std::uint64_t sequence, std::string id) {
    auto it = std::ranges::find(list_, sequence, &Registration::sequence);
    if (it == list_.end()) return false;
    it->id = std::move(id);
    return true;
}

}  // namespace tarnix::engine_shared
