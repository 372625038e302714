/*
 * Checks stored key-value texts, the visit history and the timestamp format, the first two against
 * a real database in a temporary directory. The history tests write through record_visit and read
 * the table back with plain SQL, which also shows the row ids and what a failed call left behind.
 */
#include <gtest/gtest.h>

#include "store/history.hpp"
#include "store/kv.hpp"
#include "store/rfc3339.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;
using tarnix::testing::TempDir;

namespace {

struct Db {
    TempDir dir;
    Store store = *open_store(dir / "tarnix.db");

    void exec(std::string_view sql) {
        auto c = store.connection();
        ASSERT_TRUE((*c)->exec(sql));
    }
    // Joins the first column of the rows with semicolons. The queries append '' to numbers so that
    // text comes back.
    std::string rows(std::string_view sql) {
        auto c = store.connection();
        auto s = (*c)->prepare(sql);
        std::string out;
        while (*s->step()) {
            if (!out.empty()) out += ";";
            out += *s->text_at(0);
        }
        return out;
    }
};

}  // namespace

TEST(Kv, MissingKeyIsNoneAndTextComesBackUnchanged) {
    Db db;
    EXPECT_EQ(*get_kv(db.store, "settings"), std::nullopt);
    auto c = db.store.connection();
    ASSERT_TRUE(put_kv(**c, "settings", "{ not json"));
    ASSERT_TRUE(put_kv(**c, "settings", " [1, 2] "));
    EXPECT_EQ(*get_kv(db.store, "settings"), " [1, 2] ");
}

TEST(History, RecordVisitReplacesTheAddressAndTrims) {
    Db db;
    db.exec("INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('a', 'A', '#1', 't'), ('b', 'B', '#2', 't')");
    ASSERT_TRUE(record_visit(db.store, "a", "https://x/", "X", 10));
    ASSERT_TRUE(record_visit(db.store, "b", "https://x/", "X in b", 11));
    ASSERT_TRUE(record_visit(db.store, "a", "https://y/", "Y", 12));
    ASSERT_TRUE(record_visit(db.store, "a", "https://x/", "X again", 13));
    // Row 1 is gone and row 4 is new: a repeated visit is a delete plus an insert, so it moves to
    // the end. The same address in b is untouched.
    EXPECT_EQ(db.rows("SELECT id || ' ' || profile_id || ' ' || title FROM history ORDER BY id"),
              "2 b X in b;3 a Y;4 a X again");
    ASSERT_TRUE(update_visit_title(db.store, "a", "https://x/", "X renamed"));
    EXPECT_EQ(db.rows("SELECT title FROM history WHERE id = 4"), "X renamed");

    // Fill workspace a past the limit; b keeps its visit.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5100) "
            "INSERT INTO history (profile_id, url, visited_at) SELECT 'a', 'https://n/' || i, 100 + i FROM n");
    ASSERT_TRUE(record_visit(db.store, "a", "https://new/", "", 99999));
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM history WHERE profile_id = 'a'"), "5000");
    // Workspace a had visits at 12 and 13, then 5100 at 101 to 5200, then one at 99999, 5103 in
    // all. Trimming to 5000 drops the 103 oldest: 12, 13 and 101 to 201.
    EXPECT_EQ(db.rows("SELECT min(visited_at) || '' FROM history WHERE profile_id = 'a'"), "202");
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM history WHERE profile_id = 'b'"), "1");
}

TEST(History, FailedVisitChangesNothing) {
    Db db;
    db.exec("INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('a', 'A', '#1', 't')");
    ASSERT_TRUE(record_visit(db.store, "a", "https://x/", "X", 10));
    // The insert fails after the delete of the earlier visit ran.
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON history WHEN NEW.visited_at = 12 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto r = record_visit(db.store, "a", "https://x/", "X", 12);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "database error: refused");
    // RAISE(ABORT) undoes only the failing insert. The visit at 10 is still there because the
    // delete before it was rolled back as well.
    EXPECT_EQ(db.rows("SELECT visited_at || '' FROM history"), "10");
}

TEST(Rfc3339, Forms) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // A zero fraction is left out, any other has three digits, so 7 ms gives .007. -1 counts back
    // into 1969. One millisecond past the year 9999, and at both integer limits, the result falls
    // back to the epoch.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {1704067200000, "2024-01-01T00:00:00+00:00"},
        {1704067200123, "2024-01-01T00:00:00.123+00:00"},
        {1704067200007, "2024-01-01T00:00:00.007+00:00"},
        {-1, "1969-12-31T23:59:59.999+00:00"},
        {253402300799999, "9999-12-31T23:59:59.999+00:00"},
        {253402300800000, "1970-01-01T00:00:00+00:00"},
        {INT64_MIN, "1970-01-01T00:00:00+00:00"},
        {INT64_MAX, "1970-01-01T00:00:00+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.ms), c.text) << c.ms;
}
