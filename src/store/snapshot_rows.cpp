/*
 * Writes prepared rows to the database as one unit: the steps share a transaction, so an early
 * error return undoes them all through its destructor. The two row statements are prepared once
 * and rerun, with a reset after each run to make them ready for the next binding.
 */
#include "store/snapshot_rows.hpp"

#include <string_view>
#include <unordered_set>

#include "store/kv.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::store {

Result<void> write_snapshot_rows(Connection& c, const SnapshotRows& rows) {
    auto& log = tarnix::log::get("tarnix_browser::store");
    auto tx = TRY(Transaction::begin(c));
    // Workspaces missing from `rows` keep their row, so an old mark on one of them would otherwise
    // stand beside the new one.
    TRY(c.exec("UPDATE profiles SET is_active = 0, is_default = 0"));
    TRY(c.exec("DELETE FROM tabs"));

    // The sets hold views of the ids in `rows`, which must stay unchanged during the loop.
    std::unordered_set<std::string_view> workspaces, tabs;
    auto profile = c.prepare(upsert_profile_sql);
    if (!profile) return std::unexpected(profile.error());
    auto tab = c.prepare(insert_tab_sql);
    if (!tab) return std::unexpected(tab.error());
    for (const auto& p : rows.profiles) {
        if (!workspaces.insert(p.id).second) {
            log.warn("a second workspace with the id {} was not saved", p.id);
            continue;
        }
        if (auto r = profile->bind_all(p.id, p.name, p.accent_color, p.proxy_url, p.proxy_username, p.proxy_password,
                                       p.timezone, p.locale, p.is_default, p.is_active, p.created_at, p.extra);
            !r)
            return r;
        TRY(profile->run());
        profile->reset();
        for (const auto& t : p.tabs) {
            if (!tabs.insert(t.id).second) {
                log.warn("a second tab with the id {} was not saved", t.id);
                continue;
            }
            if (auto r = tab->bind_all(t.id, t.profile_id, t.title, t.url, t.favicon_url, t.is_active, t.position,
                                       t.pinned, t.muted, t.asleep, t.group_id, t.last_active_at);
                !r)
                return r;
            TRY(tab->run());
            tab->reset();
        }
    }
    // Assigning empty statements hands both back, reset, before the commit.
    profile = Statement{};
    tab = Statement{};
    TRY(put_kv(c, "settings", rows.settings));
    TRY(put_kv(c, "boosts", rows.boosts));
    return tx.commit();
}

}  // namespace tarnix::store
