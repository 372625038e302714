#include <gtest/gtest.h>

#include <limits>

#include "import/history_copy.hpp"
#include "import/import_rows.hpp"
#include "import/chromium_profile.hpp"
#include "store/queries.hpp"

namespace tarnix::import {
namespace {

namespace fs = std::filesystem;
using testing::FixtureVisit;

constexpr const char* kUnreadable = "The history could not be read. Close the other browser and try again.";

std::vector<fs::path> import_folders() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().starts_with("tarnix-import-")) out.push_back(e.path());
    return out;
}

TEST(ProfileHistory, ReadsNewestWebVisitsFromACopyWhileTheBrowserHoldsItsLock) {
    testing::TempDir dir;
    const std::vector<FixtureVisit> visits = {
        {"https://old.test/", "Old", 1'600'000'000'000},
        {"https://new.test/", std::nullopt, 1'700'000'000'123},
        {"http://mid.test/", "Ünïcode ✓", 1'650'000'000'000},
        {"https://hidden.test/", "Hidden", 1'700'000'000'000, true},
        {"javascript:alert(1)", "Script", 1'700'000'000'000},
        {"file:///etc/passwd", "File", 1'700'000'000'000},
    };
    testing::write_history(dir / "History", visits);
    testing::write_file(dir / "History-journal", "");
    const std::string before = testing::read_file(dir / "History");
    const auto folders_before = import_folders();

    // A running browser keeps the database locked for writing.
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &browser), SQLITE_OK);
    testing::run_sql(browser, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");

    auto read = read_profile_history(dir.path());
    testing::run_sql(browser, "ROLLBACK");
    sqlite3_close(browser);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0].url, "https://new.test/");
    EXPECT_EQ((*read)[0].title, "");
    EXPECT_EQ((*read)[0].visited_at, 1'700'000'000'123);
    EXPECT_EQ((*read)[1].title, "Ünïcode ✓");
    EXPECT_EQ((*read)[2].url, "https://old.test/");
    EXPECT_EQ(testing::read_file(dir / "History"), before);
    EXPECT_EQ(import_folders(), folders_before);  // the copy is gone
}

TEST(ProfileHistory, VisitsStillInTheWriteAheadLogAreRead) {
    testing::TempDir dir;
    testing::write_history(dir / "History", {{"https://first.test/", "First", 1'000}});
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &browser), SQLITE_OK);
    testing::run_sql(browser, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                              "INSERT INTO urls (url, title, last_visit_time) VALUES ('https://wal.test/', 'W', " +
                                  std::to_string(testing::chromium_time(2'000)) + ")");
    ASSERT_TRUE(fs::exists(dir / "History-wal"));
    auto read = read_profile_history(dir.path());
    sqlite3_close(browser);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].url, "https://wal.test/");
}

TEST(ProfileHistory, ACopyTakenWhileTheBrowserWritesIsRolledBackToItsLastCommit) {
    testing::TempDir dir;
    std::vector<FixtureVisit> visits;
    for (int i = 0; i < 50; ++i) visits.push_back({"https://v.test/" + std::to_string(i), "V", 1'000 + i});
    testing::write_history(dir / "History", visits);
    // The browser is inside a write whose pages have spilled from its small cache into
    // the file: the journal copied beside it is hot and must be rolled back.
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &browser), SQLITE_OK);
    testing::run_sql(browser,
                     "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 10; BEGIN; "
                     "UPDATE urls SET title = hex(randomblob(2000)); "
                     "INSERT INTO urls (url, title, last_visit_time) "
                     "SELECT 'https://uncommitted.test/' || id, hex(randomblob(2000)), 99 FROM urls");
    ASSERT_GT(fs::file_size(dir / "History-journal"), 4096u);
    const auto folders_before = import_folders();

    auto read = read_profile_history(dir.path());
    testing::run_sql(browser, "ROLLBACK");
    sqlite3_close(browser);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->size(), 50u);
    for (const auto& v : *read) EXPECT_EQ(v.title, "V") << v.url;
    EXPECT_EQ(import_folders(), folders_before);
}

TEST(ProfileHistory, FilesBeyondTheCopyLimitAreRefusedAndTheCopyRemoved) {
    const std::string too_large = "The history is too large to import.";
    const auto folders_before = import_folders();
    {
        // A sparse file claims more than the limit: refused before a byte is copied.
        testing::TempDir dir;
        testing::write_history(dir / "History", {{"https://a.test/", "A", 1}});
        fs::resize_file(dir / "History", max_history_copy_bytes + 1);
        auto read = read_profile_history(dir.path());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().display(), too_large);
    }
    {
        // The limit counts the journal too.
        testing::TempDir dir;
        testing::write_history(dir / "History", {{"https://a.test/", "A", 1}});
        testing::write_file(dir / "History-wal", std::string(8192, 'w'));
        const auto size = fs::file_size(dir / "History");
        auto copy = copy_history_files(dir.path(), size + 8191);
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().display(), too_large);
        EXPECT_EQ(import_folders(), folders_before);
        auto fits = copy_history_files(dir.path(), size + 8192);
        ASSERT_TRUE(fits);
        EXPECT_EQ(fs::status(*fits).permissions(), fs::perms::owner_all);
        fs::remove_all(*fits);
    }
    EXPECT_EQ(import_folders(), folders_before);
}

TEST(ProfileHistory, UnusableDatabasesAreRefusedAndTheCopyRemoved) {
    const auto folders_before = import_folders();
    struct Case {
        const char* name;
        std::string sql;  // empty: the file is no database
        bool row_shape;
    };
    const Case cases[] = {
        {"no database", "", false},
        {"no urls table", "CREATE TABLE other (x)", false},
        // A view could run the file's own SQL in our process: views are off for foreign files.
        {"urls as a view", "CREATE TABLE t (url, title, last_visit_time, hidden); "
                           "CREATE VIEW urls AS SELECT * FROM t", false},
        {"title of the wrong type", "CREATE TABLE urls (url, title, last_visit_time, hidden); "
                                    "INSERT INTO urls VALUES ('https://a.test/', 5, 5, 0)", true},
        {"time of the wrong type", "CREATE TABLE urls (url, title, last_visit_time, hidden); "
                                   "INSERT INTO urls VALUES ('https://a.test/', 't', 5.5, 0)", true},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        if (c.sql.empty()) {
            testing::write_file(dir / "History", std::string(4096, 'x'));
        } else {
            sqlite3* db = nullptr;
            sqlite3_open((dir / "History").c_str(), &db);
            testing::run_sql(db, c.sql);
            sqlite3_close(db);
        }
        auto read = read_profile_history(dir.path());
        ASSERT_FALSE(read) << c.name;
        if (c.row_shape) {
            EXPECT_EQ(read.error().kind(), ErrorKind::Db) << c.name;
        } else {
            EXPECT_EQ(read.error().kind(), ErrorKind::Invalid) << c.name;
            EXPECT_EQ(read.error().display(), kUnreadable) << c.name;
        }
    }
    testing::TempDir missing;
    EXPECT_EQ(read_profile_history(missing.path()).error().display(), kUnreadable);
    EXPECT_EQ(import_folders(), folders_before);
}

TEST(ProfileHistory, AtMost5000VisitsAreRead) {
    testing::TempDir dir;
    std::vector<FixtureVisit> visits;
    for (int i = 0; i < 5200; ++i) visits.push_back({"https://v.test/" + std::to_string(i), "v", 1'000'000 + i});
    testing::write_history(dir / "History", visits);
    auto read = read_profile_history(dir.path());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 5000u);
    EXPECT_EQ(read->front().url, "https://v.test/5199");
}

struct ImportRows : ::testing::Test {
    testing::TempDir dir;
    store::Store store = *store::open_store(dir / "tarnix.db");
    const std::string ws = "ws_a";

    void SetUp() override {
        auto c = store.connection();
        ASSERT_TRUE((*c)->exec("INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('ws_a', 'A', '#fff', "
                               "'2026-01-01T00:00:00+00:00')"));
    }
    std::vector<state::HistoryEntry> history() { return *store::query_history(store, ws, -1); }
};

TEST_F(ImportRows, BookmarksSortAfterExistingOnesAndComeOnlyOnce) {
    state::Bookmark shared{"bm_1", std::nullopt, "Shared", "https://shared.test/", std::nullopt, false, 500, false, std::nullopt};
    ASSERT_TRUE(store::upsert_bookmark(store, shared));
    const std::vector<ImportedBookmark> imported = {
        {"One", "https://one.test/", testing::in_folder("Work"), false},
        {"Shared again", "https://shared.test/", nullptr, true},
        {"Two", "https://two.test/", nullptr, true},
    };
    auto added = insert_imported_bookmarks(store, ws, imported, 1000);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 2u);
    auto list = *store::query_bookmarks(store, ws);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].url, "https://shared.test/");
    EXPECT_EQ(list[1].url, "https://one.test/");
    EXPECT_EQ(list[1].created_at, 499);
    EXPECT_EQ(list[1].folder, "Work");
    EXPECT_EQ(list[1].workspace_id, ws);
    EXPECT_EQ(list[2].url, "https://two.test/");
    EXPECT_TRUE(list[2].show_on_bar);
    EXPECT_EQ(*insert_imported_bookmarks(store, ws, imported, 2000), 0u);
}

TEST_F(ImportRows, BookmarkTimesNearTheLowestValueSaturateInsteadOfWrapping) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    state::Bookmark planted{"bm_1", std::nullopt, "Planted", "https://planted.test/", std::nullopt, false, lowest + 1,
                            false, std::nullopt};
    ASSERT_TRUE(store::upsert_bookmark(store, planted));
    const std::vector<ImportedBookmark> imported = {{"One", "https://one.test/", nullptr, false},
                                                    {"Two", "https://two.test/", nullptr, false}};
    ASSERT_EQ(*insert_imported_bookmarks(store, ws, imported, 1000), 2u);
    auto list = *store::query_bookmarks(store, ws);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "Planted");
    EXPECT_EQ(list[1].created_at, lowest);
    EXPECT_EQ(list[2].created_at, lowest);
}

TEST_F(ImportRows, VisitsReplaceOnlyOlderRowsAndCountWhatStays) {
    ASSERT_TRUE(insert_imported_visits(store, ws, {{"https://a.test/", "A", 100}, {"https://b.test/", "B", 300}}));
    const std::vector<ImportedVisit> again = {
        {"https://a.test/", "A later", 200},   // later: replaces
        {"https://b.test/", "B older", 250},   // earlier than stored: passed over
        {"https://c.test/", "   ", 150},       // new, blank title: the URL
    };
    auto added = insert_imported_visits(store, ws, again);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 2u);
    auto rows = history();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "B");
    EXPECT_EQ(rows[1].title, "A later");
    EXPECT_EQ(rows[2].title, "https://c.test/");
    EXPECT_EQ(*insert_imported_visits(store, ws, {}), 0u);
}

TEST_F(ImportRows, OlderVisitsThanTheNewest5000AreCappedAwayAndNotCounted) {
    std::vector<ImportedVisit> recent;
    for (int i = 0; i < 5000; ++i) recent.push_back({"https://r.test/" + std::to_string(i), "r", 10'000 + i});
    ASSERT_EQ(*insert_imported_visits(store, ws, recent), 5000u);
    EXPECT_EQ(*insert_imported_visits(store, ws, {{"https://old.test/", "old", 5}}), 0u);
    EXPECT_EQ(history().size(), 5000u);
}

TEST(ImportSummary, Texts) {
    struct Case {
        std::uint64_t bookmarks, history;
        const char* want;
    };
    for (Case c : {Case{0, 0, "Nothing new to import into Work."}, Case{1, 1, "Imported 1 bookmark and 1 page of history into Work."},
                   Case{3, 0, "Imported 3 bookmarks into Work."}, Case{0, 12, "Imported 12 pages of history into Work."},
                   Case{3, 1, "Imported 3 bookmarks and 1 page of history into Work."}})
        EXPECT_EQ(format_import_summary(c.bookmarks, c.history, "Work"), c.want);
}

}  // namespace
}  // namespace tarnix::import
