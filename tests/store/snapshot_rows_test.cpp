/*
 * Saves whole snapshots of profiles, tabs, settings and boosts with write_snapshot_rows, then
 * reads the tables back to see what a later, a repetitive or a failing save leaves behind. The
 * profile helper builds the input, and rows turns a query's result into one string that can be
 * compared at a glance.
 */
#include <gtest/gtest.h>

#include "store/kv.hpp"
#include "store/snapshot_rows.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;

namespace {

// Joins the first column of each row with semicolons, so queries put several columns together with
// || and need an ORDER BY when more than one row is expected. No rows give an empty string.
std::string rows(const Store& store, std::string_view sql) {
    auto c = store.connection();
    auto s = (*c)->prepare(sql);
    EXPECT_TRUE(s) << s.error().display();
    std::string out;
    while (*s->step()) {
        if (!out.empty()) out += ";";
        out += s->text_at(0).value_or("?");
    }
    return out;
}

// Positions follow the order of tab_ids from 0. A tab is active when its id equals active_tab, so
// an id listed twice gives two active rows.
ProfileRow profile(std::string id, bool is_default, bool active, std::vector<std::string> tab_ids,
                   std::string active_tab = "") {
    ProfileRow p;
    p.id = id;
    p.name = "name " + id;
    p.accent_color = "#123";
    p.is_default = is_default;
    p.is_active = active;
    p.created_at = "2024-01-01T00:00:00+00:00";
    p.extra = "{}";
    for (std::size_t j = 0; j < tab_ids.size(); ++j) {
        TabRow t;
        t.id = tab_ids[j];
        t.profile_id = id;
        t.url = "https://" + tab_ids[j];
        t.is_active = tab_ids[j] == active_tab;
        t.position = static_cast<std::int64_t>(j);
        p.tabs.push_back(std::move(t));
    }
    return p;
}

}  // namespace

TEST(SnapshotRows, WritesAndRewritesWholeSnapshots) {
    tarnix::testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    auto c = store.connection();
    SnapshotRows first{{profile("a", true, false, {"t1", "t2"}, "t2"), profile("b", false, true, {"t3"})},
                       "{\"x\":1}", "[]"};
    ASSERT_TRUE(write_snapshot_rows(**c, first));
    // The second save drops b from the state, renames a and keeps a's creation time.
    SnapshotRows second{{profile("a", true, true, {"t2"}, "t2")}, "{\"x\":2}", "[{}]"};
    second.profiles[0].name = "renamed";
    second.profiles[0].created_at = "2030-01-01T00:00:00+00:00";
    ASSERT_TRUE(write_snapshot_rows(**c, second));
    // Profile b is missing from the second save, yet its row stays with both flags cleared; only
    // its tab is gone. Profile a takes the new name but keeps 2024, although the save carried
    // 2030.
    EXPECT_EQ(rows(store, "SELECT id || name || is_default || is_active || created_at FROM profiles ORDER BY id"),
              "arenamed112024-01-01T00:00:00+00:00;bname b002024-01-01T00:00:00+00:00");
    // Reads as tab t2, profile a, active 1, position 0: it moved up from position 1 when t1 was
    // dropped.
    EXPECT_EQ(rows(store, "SELECT id || profile_id || is_active || position FROM tabs"), "t2a10");
    EXPECT_EQ(**get_kv(**c, "settings"), "{\"x\":2}");
    EXPECT_EQ(**get_kv(**c, "boosts"), "[{}]");
}

TEST(SnapshotRows, RepeatedIdsAreSkippedNotFatal) {
    tarnix::testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    auto c = store.connection();
    // A tab id twice across workspaces, twice in one workspace (both active), and a workspace id twice.
    SnapshotRows snap{{profile("a", true, true, {"t1", "t2", "t2"}, "t2"), profile("b", false, false, {"t1", "t3"}),
                       profile("a", false, false, {"t4"}, "t4")},
                      "{}", "[]"};
    auto r = write_snapshot_rows(**c, snap);
    ASSERT_TRUE(r) << r.error().display();
    // The first occurrence wins: t1 stays in a, and t2 is stored once. t4 is absent because the
    // repeated workspace is skipped together with its tabs.
    EXPECT_EQ(rows(store, "SELECT id || profile_id || is_active FROM tabs ORDER BY id"), "t1a0;t2a1;t3b0");
    EXPECT_EQ(rows(store, "SELECT id || is_default FROM profiles ORDER BY id"), "a1;b0");
}

TEST(SnapshotRows, FailedSaveLeavesThePreviousOne) {
    tarnix::testing::TempDir dir;
    auto store = *open_store(dir / "tarnix.db");
    auto c = store.connection();
    ASSERT_TRUE(write_snapshot_rows(**c, {{profile("a", true, true, {"t1"}, "t1")}, "{\"v\":1}", "[]"}));
    // Two default rows break the unique index half-way through the save.
    auto bad = SnapshotRows{{profile("b", true, false, {"t2"}), profile("c", true, false, {})}, "{\"v\":2}", "[]"};
    auto r = write_snapshot_rows(**c, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Db);
    // The connection must be out of the failed transaction, or the next save could not begin its
    // own.
    EXPECT_FALSE((*c)->in_transaction());
    // Profile b was valid by itself and came before the conflict, so its absence shows that the
    // whole save was undone.
    EXPECT_EQ(rows(store, "SELECT id || is_default || is_active FROM profiles"), "a11");
    EXPECT_EQ(rows(store, "SELECT id FROM tabs"), "t1");
    EXPECT_EQ(**get_kv(**c, "settings"), "{\"v\":1}");
}
