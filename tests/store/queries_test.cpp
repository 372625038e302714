/*
 * Runs the queries for history, bookmarks, downloads, the window placement and tab rows on a
 * database with the two workspaces a and b. Rows come either from the upsert functions or from
 * plain SQL where a test needs exact, many or broken values. The checks cover sort order, limits,
 * which fields an update may change, and what unreadable data gives.
 */
#include <gtest/gtest.h>

#include "store/kv.hpp"
#include "store/queries.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;

namespace {

struct Db {
    tarnix::testing::TempDir dir;
    Store store = *open_store(dir / "tarnix.db");

    // The workspaces have to exist first, because rows that name an unknown one can be refused.
    // The insert goes through exec because a gtest ASSERT cannot stand in a constructor.
    Db() {
        exec("INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('a', 'A', '#1', 't'), "
             "('b', 'B', '#2', 't')");
    }
    void exec(std::string_view sql) {
        auto c = store.connection();
        auto r = (*c)->exec(sql);
        ASSERT_TRUE(r) << r.error().display();
    }
};

// Turns a list into one text, such as "bm2,bm1", so a single comparison checks both content and
// order.
template <class T, class F>
std::string join(const std::vector<T>& items, F f) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += f(item);
    }
    return out;
}

// Without a workspace the bookmark is shared by all of them. The optional fields are filled, so a
// later update can be seen to clear them.
state::Bookmark bookmark(std::string id, std::optional<std::string> ws, std::int64_t created) {
    state::Bookmark b;
    b.id = std::move(id);
    b.workspace_id = std::move(ws);
    b.title = "T " + b.id;
    b.url = "https://" + b.id + "/";
    b.folder = "F";
    b.show_on_bar = true;
    b.created_at = created;
    return b;
}

}  // namespace

TEST(Queries, HistoryNewestFirstAcrossOrWithinWorkspaces) {
    Db db;
    db.exec("INSERT INTO history (profile_id, url, title, visited_at) VALUES ('a', 'u1', 't1', 10), "
            "('b', 'u2', 't2', 30), ('a', 'u3', 't3', 20), ('b', 'u4', 't4', 20), ('a', 'u5', 't5', 5)");
    auto id = [](const state::HistoryEntry& e) { return e.id; };
    // The ids are the row numbers with a prefix. Visits 3 and 4 have the same time, 20, and the
    // later row comes first.
    EXPECT_EQ(join(*query_history(db.store, std::nullopt, 3), id), "hist_2,hist_4,hist_3");
    EXPECT_EQ(join(*query_history(db.store, "a", 10), id), "hist_3,hist_1,hist_5");
    // A negative limit means no limit, as in SQLite itself.
    EXPECT_EQ(join(*query_history(db.store, "a", -1), id), "hist_3,hist_1,hist_5");
    auto all = *query_history(db.store, std::nullopt, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].workspace_id, "b");
    EXPECT_EQ(all[0].url, "u2");
    EXPECT_EQ(all[0].title, "t2");
    EXPECT_EQ(all[0].visited_at, 30);
    // Numbers are never reused after deletions.
    db.exec("DELETE FROM history; INSERT INTO history (profile_id, url, visited_at) VALUES ('a', 'x', 1)");
    // Five rows existed before, so the next is 6 although the table was empty. A plain SQLite row
    // number would have started again at 1.
    EXPECT_EQ(join(*query_history(db.store, std::nullopt, 10), id), "hist_6");
}

TEST(Queries, AListWithAnUnreadableRowFailsWhole) {
    Db db;
    // SQLite stores text in a number column when it cannot convert it, so the bad row gets in and
    // is only noticed on reading. The good row is not returned alone; the error names the column
    // instead.
    db.exec("INSERT INTO history (profile_id, url, visited_at) VALUES ('a', 'u1', 1), ('a', 'u2', 'not a number')");
    auto r = query_history(db.store, std::nullopt, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Db);
    EXPECT_NE(r.error().display().find("visited_at"), std::string::npos) << r.error().display();
}

TEST(Queries, BookmarksOfAWorkspaceIncludeTheSharedOnes) {
    Db db;
    ASSERT_TRUE(upsert_bookmark(db.store, bookmark("bm1", "a", 10)));
    ASSERT_TRUE(upsert_bookmark(db.store, bookmark("bm2", std::nullopt, 20)));
    ASSERT_TRUE(upsert_bookmark(db.store, bookmark("bm3", "b", 30)));
    ASSERT_TRUE(upsert_bookmark(db.store, bookmark("bm4", "a", 10)));  // same time, inserted later
    auto id = [](const state::Bookmark& b) { return b.id; };
    // Newest first, with the shared bm2 among those of a. bm4 and bm1 have the same time, and the
    // one inserted later leads. Without a workspace, the next query returns the bookmarks of all.
    EXPECT_EQ(join(*query_bookmarks(db.store, "a"), id), "bm2,bm4,bm1");
    EXPECT_EQ(join(*query_bookmarks(db.store, std::nullopt), id), "bm3,bm2,bm4,bm1");
    auto refused = upsert_bookmark(db.store, bookmark("bm5", "nobody", 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Db);
}

TEST(Queries, BookmarkUpsertKeepsWorkspaceAndCreationTime) {
    Db db;
    auto b = bookmark("bm1", "a", 10);
    ASSERT_TRUE(upsert_bookmark(db.store, b));
    // The workspace and the creation time are fixed by the first insert, so these two changes are
    // ignored. The others replace the stored values, and an empty folder clears the old one.
    b.workspace_id = "b";
    b.created_at = 99;
    b.title = "new";
    b.url = "https://new/";
    b.folder = std::nullopt;
    b.show_on_bar = false;
    b.read_later = true;
    b.read_at = 77;
    ASSERT_TRUE(upsert_bookmark(db.store, b));
    auto list = *query_bookmarks(db.store, std::nullopt);
    ASSERT_EQ(list.size(), 1u);
    const auto& got = list[0];
    EXPECT_EQ(got.workspace_id, std::optional<std::string>("a"));
    EXPECT_EQ(got.created_at, 10);
    EXPECT_EQ(got.title, "new");
    EXPECT_EQ(got.url, "https://new/");
    EXPECT_EQ(got.folder, std::nullopt);
    EXPECT_FALSE(got.show_on_bar);
    EXPECT_TRUE(got.read_later);
    EXPECT_EQ(got.read_at, std::optional<std::int64_t>(77));
}

TEST(Queries, DownloadsNewest500AndStoredFormHasNoLiveFields) {
    Db db;
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO downloads (id, profile_id, filename, save_path, url, state, started_at) "
            "SELECT 'd' || i, CASE WHEN i % 2 THEN 'a' ELSE 'b' END, 'f', '/f', 'u', 'completed', i FROM n");
    auto all = *query_downloads(db.store, std::nullopt);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().started_at, 600);
    EXPECT_EQ(all.back().started_at, 101);
    // Odd numbers belong to a, which makes 300. The limit of 500 applies after the filter: the
    // newest 500 of all rows, 101 to 600, hold only 250 of a.
    EXPECT_EQ(query_downloads(db.store, "a")->size(), 300u);

    state::DownloadItem d;
    d.id = "dl";
    d.workspace_id = "a";
    d.filename = "file.zip";
    d.save_path = "/tmp/file.zip";
    d.url = "https://x/file.zip";
    d.total_bytes = 100;
    d.received_bytes = 10;
    d.state = "progressing";
    // Later than the 600 rows above, so this download is at the front of the list when it is read
    // back.
    d.started_at = 1000;
    d.bytes_per_second = 5.0;
    d.eta_seconds = 18.0;
    d.speed_samples = {1.0, 2.0};
    ASSERT_TRUE(upsert_download(db.store, d));
    // An update keeps the workspace, the address and the start time.
    auto changed = d;
    changed.workspace_id = "b";
    changed.url = "https://elsewhere/";
    changed.started_at = 5000;
    changed.received_bytes = 100;
    changed.state = "completed";
    changed.ended_at = 2000;
    ASSERT_TRUE(upsert_download(db.store, changed));
    auto mine = *query_downloads(db.store, "a");
    ASSERT_EQ(mine.front().id, "dl");
    const auto& got = mine.front();
    EXPECT_EQ(got.url, "https://x/file.zip");
    EXPECT_EQ(got.started_at, 1000);
    EXPECT_EQ(got.received_bytes, 100);
    EXPECT_EQ(got.state, "completed");
    EXPECT_EQ(got.ended_at, std::optional<std::int64_t>(2000));
    // Speed, remaining time and samples were set on the saved item but are not stored, so they
    // come back empty.
    EXPECT_EQ(got.bytes_per_second, std::nullopt);
    EXPECT_EQ(got.eta_seconds, std::nullopt);
    EXPECT_TRUE(got.speed_samples.empty());
}

TEST(Queries, WindowPlacementReadsOrGivesNone) {
    Db db;
    EXPECT_EQ(*load_window_placement(db.store), std::nullopt);
    struct Case {
        const char* stored;
        bool readable;
    };
    // A placement that cannot be read gives none, not an error. Missing fields, text after the
    // closing brace and a number above 2147483647, the 32-bit maximum, all count as unreadable.
    // The list form is accepted with the values in the order left, top, right, bottom, maximized.
    const Case cases[] = {
        {R"({"left":0})", false},
        {"not json", false},
        {R"({"left":1,"top":2,"right":3,"bottom":4,"maximized":true} x)", false},
        {R"({"left":1,"top":2,"right":3000000000,"bottom":4,"maximized":true})", false},
        {R"({"left":-10,"top":2,"right":300,"bottom":400,"maximized":true})", true},
        {R"([-10,2,300,400,true])", true},
    };
    for (const auto& c : cases) {
        auto conn = db.store.connection();
        ASSERT_TRUE(put_kv(**conn, "window", c.stored));
        auto got = load_window_placement(db.store);
        ASSERT_TRUE(got) << c.stored;
        ASSERT_EQ(got->has_value(), c.readable) << c.stored;
        if (c.readable) {
            EXPECT_EQ((*got)->left, -10);
            EXPECT_EQ((*got)->bottom, 400);
            EXPECT_TRUE((*got)->maximized);
        }
    }
}

TEST(Queries, TabRowCarriesItsActiveMarkInLoading) {
    Db db;
    db.exec("INSERT INTO tabs (id, profile_id, title, url, favicon_url, is_active, position, pinned, muted, asleep, "
            "group_id, last_active_at) VALUES ('t1', 'a', 'T', 'https://x/', NULL, 1, 0, 1, 0, 0, 'g', 42)");
    auto c = db.store.connection();
    auto s = (*c)->prepare("SELECT * FROM tabs WHERE profile_id = ? ORDER BY position");
    ASSERT_TRUE(s->bind(1, "a"));
    ASSERT_TRUE(*s->step());
    auto tab = map_tab_row(*s);
    ASSERT_TRUE(tab) << tab.error().display();
    EXPECT_EQ(tab->id, "t1");
    EXPECT_EQ(tab->workspace_id, "a");
    EXPECT_EQ(tab->favicon, std::nullopt);
    // The mapping puts the is_active column into loading and sets asleep although the column holds
    // 0. Neither flag has its usual meaning in a mapped row; code that uses one must read the
    // active mark and then reset them. States from load_state have both false.
    EXPECT_TRUE(tab->loading);
    EXPECT_TRUE(tab->asleep);
    EXPECT_TRUE(tab->pinned);
    EXPECT_FALSE(tab->muted);
    EXPECT_EQ(tab->group_id, std::optional<std::string>("g"));
    EXPECT_EQ(tab->last_active_at, 42);
}
