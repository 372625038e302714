/*
 * Creates real database files in temporary directories and checks what opening them does to their
 * schema. A test gets its file either from open_store, which applies the embedded migrations, or
 * from make_version_1, which stops after the first one so that a later open_store has to convert
 * old rows. The results are read back through scalar and text_scalar. Several tests depend on a
 * connection being closed before the file is opened again or compared, which is why some of them
 * use inner scopes.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "store/migrations.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;
using tarnix::testing::TempDir;

namespace {

// Runs one query that gives one integer.
std::int64_t scalar(Connection& c, std::string_view sql) {
    auto s = c.prepare(sql);
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one.
    EXPECT_TRUE(s) << s.error().display();
    auto row = s->step();
    EXPECT_TRUE(row && *row) << (row ? "no row" : row.error().display());
    auto v = s->integer_at(0);
    EXPECT_TRUE(v) << v.error().display();
    // A value that can't be read comes back as -1, so the caller's comparison fails too unless it
    // expects -1.
    return v.value_or(-1);
}

// Gives the first column of the first row as text, or "<error>" when it can't be read.
std::string text_scalar(Connection& c, std::string_view sql) {
    auto s = c.prepare(sql);
    auto row = s->step();
    EXPECT_TRUE(row && *row);
    return s->text_at(0).value_or("<error>");
}

// A database file at schema version 1, as the first release left it.
void make_version_1(const std::filesystem::path& path, std::string_view rows_sql) {
    // Opens the connection directly, since open_store would apply both migrations. The connection
    // closes when this function returns, before the test opens the file itself.
    auto c = Connection::open(path);
    ASSERT_TRUE(c) << c.error().display();
    auto all = embedded_migrations();
    // Takes only the first migration from the list, so rows_sql must fit the tables and column
    // types of version 1.
    ASSERT_TRUE(run_migrations(**c, all.first(1)));
    ASSERT_TRUE((*c)->exec(rows_sql)) << "rows";
}

}  // namespace

TEST(Schema, MigrationsAreEmbeddedInOrder) {
    auto all = embedded_migrations();
    // A new migration changes this count, the expected number of bookkeeping rows in the next
    // tests, and the number used for the newer schema further down.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].version, 1);
    EXPECT_EQ(all[0].description, "init");
    EXPECT_EQ(all[1].version, 2);
    EXPECT_EQ(all[1].description, "shell state");
    // Ties the SQL text to its number: the downloads table has to come from migration 2.
    EXPECT_NE(all[1].sql.find("CREATE TABLE downloads"), std::string_view::npos);
}

TEST(Schema, Sha384OfKnownText) {
    auto d = sha384("abc");
    static const unsigned char head[] = {0xcb, 0x00, 0x75, 0x3f, 0x45, 0xa3, 0x5e, 0x8b};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), d.begin()));
    // A SHA-384 digest has 48 bytes, so index 47 is the last one. Checking both ends would show a
    // digest that was cut short.
    EXPECT_EQ(d[47], 0xa7);
}

TEST(Schema, NewFileGetsBothMigrationsOnceWithChecksums) {
    TempDir dir;
    auto path = dir / "tarnix.db";
    std::int64_t first_installed = 0;
    {
        // The inner scope closes the store, so the second open below really starts again from the
        // file.
        auto store = open_store(path);
        ASSERT_TRUE(store) << store.error().display();
        auto c = store->connection();
        ASSERT_TRUE(c);
        EXPECT_EQ(scalar(**c, "SELECT count(*) FROM schema_migrations WHERE success = 1"), 2);
        auto s = (*c)->prepare("SELECT version, description, checksum FROM schema_migrations ORDER BY version");
        // Goes through the embedded list and the stored rows side by side; the ORDER BY on version
        // is what keeps the pairs matched.
        for (const auto& m : embedded_migrations()) {
            ASSERT_TRUE(*s->step());
            EXPECT_EQ(*s->integer_at(0), m.version);
            EXPECT_EQ(*s->text_at(1), m.description);
            auto digest = sha384(m.sql);
            // The stored checksum is the raw 48 bytes of the digest, not hex text. The first star
            // opens the result, the second the optional inside it.
            EXPECT_EQ(**s->optional_blob_at(2), std::string(reinterpret_cast<const char*>(digest.data()), 48));
        }
        s = Statement{};
        // One sum stands for the install times of both rows. It is compared after the second open
        // to show that the rows were left as they were.
        first_installed = scalar(**c, "SELECT sum(installed_at) FROM schema_migrations");
        for (auto table : {"profiles", "tabs", "history", "bookmarks", "downloads", "kv"}) {
            EXPECT_EQ(scalar(**c, fmt::format("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '{}'",
                                              table)), 1) << table;
        }
        EXPECT_EQ(text_scalar(**c, "PRAGMA journal_mode"), "wal");
    }
    auto again = open_store(path);
    ASSERT_TRUE(again) << again.error().display();
    auto c = again->connection();
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM schema_migrations"), 2);
    EXPECT_EQ(scalar(**c, "SELECT sum(installed_at) FROM schema_migrations"), first_installed);
}

TEST(Schema, Version1DatabaseIsConverted) {
    TempDir dir;
    auto path = dir / "tarnix.db";
    make_version_1(path,
                   "INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('ws_a', 'A', '#fff', 'x');"
                   "INSERT INTO history (profile_id, url, title, visited_at) VALUES ('ws_a', 'https://a/', 'A', "
                   "'2024-01-01 00:00:00');"
                   "INSERT INTO history (profile_id, url, title, visited_at) VALUES ('ws_a', 'https://b/', 'B', "
                   "'2024-01-01 00:00:00.1234');"
                   "INSERT INTO bookmarks (id, profile_id, title, url, created_at) VALUES ('bm_1', 'ws_a', 'A', "
                   "'https://a/', '2024-01-01 00:00:00');");
    auto store = open_store(path);
    ASSERT_TRUE(store) << store.error().display();
    auto c = store->connection();
    // Version 1 stored times as text, version 2 as milliseconds since 1970 in UTC: 2024-01-01
    // 00:00:00 is 1704067200 seconds, so 1704067200000.
    EXPECT_EQ(scalar(**c, "SELECT visited_at FROM history WHERE id = 1"), 1704067200000);
    // The fraction .1234 adds 123 ms; the fourth digit is lost.
    EXPECT_EQ(scalar(**c, "SELECT visited_at FROM history WHERE id = 2"), 1704067200123);
    EXPECT_EQ(scalar(**c, "SELECT created_at FROM bookmarks"), 1704067200000);
    // Packs two flags into one number: 10 means that show_on_bar is 1 and read_later is 0, the
    // values a converted bookmark gets.
    EXPECT_EQ(scalar(**c, "SELECT show_on_bar * 10 + read_later FROM bookmarks"), 10);
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM bookmarks WHERE folder IS NULL AND read_at IS NULL"), 1);
    EXPECT_EQ(scalar(**c, "SELECT extra = '{}' FROM profiles"), 1);
    // The row numbering carries on after the copied rows.
    ASSERT_TRUE((*c)->exec("INSERT INTO history (profile_id, url, visited_at) VALUES ('ws_a', 'https://c/', 0)"));
    EXPECT_EQ((*c)->last_insert_rowid(), 3);
}

TEST(Schema, Version1VisitNumbersAreNeverReused) {
    struct Case {
        const char* name;
        const char* deletion;  // run on the version-1 file after three visits
        std::int64_t next;     // the number the next visit gets after the conversion
    };
    // Three visits take the numbers 1 to 3, so the next is 4 in every case. Numbering from the
    // highest remaining row would give 2 after the first deletion and 1 after the second, so the
    // conversion has to carry the old counter over, not only the rows.
    const Case cases[] = {
        {"newest visits deleted", "DELETE FROM history WHERE id > 1", 4},
        {"every visit deleted", "DELETE FROM history", 4},
        {"nothing deleted", "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto path = dir / "tarnix.db";
        make_version_1(path, fmt::format(
                                 "INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('ws_a', 'A', '#fff', 'x');"
                                 "INSERT INTO history (profile_id, url, visited_at) VALUES ('ws_a', 'https://a/', "
                                 "'2024-01-01 00:00:00'), ('ws_a', 'https://b/', '2024-01-02 00:00:00'), "
                                 "('ws_a', 'https://c/', '2024-01-03 00:00:00');{}",
                                 c.deletion));
        // The conversion happens in this open, after the deletion was already made in the
        // version-1 file.
        auto store = open_store(path);
        ASSERT_TRUE(store) << store.error().display();
        auto conn = store->connection();
        ASSERT_TRUE((*conn)->exec("INSERT INTO history (profile_id, url, visited_at) VALUES ('ws_a', 'https://d/', 0)"));
        EXPECT_EQ((*conn)->last_insert_rowid(), c.next);
        // One counter for the table, under its final name.
        EXPECT_EQ(scalar(**conn, "SELECT count(*) FROM sqlite_sequence WHERE name LIKE 'history%'"), 1);
    }
}

TEST(Schema, FailedMigrationLeavesVersion1) {
    TempDir dir;
    auto path = dir / "tarnix.db";
    // The text can't be read as a date, so its converted value is NULL and the NOT NULL column
    // refuses it. That makes the migration fail while it is copying rows.
    make_version_1(path,
                   "INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('ws_a', 'A', '#fff', 'x');"
                   "INSERT INTO history (profile_id, url, title, visited_at) VALUES ('ws_a', 'https://a/', 'A', "
                   "'not a date');");
    auto store = open_store(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), ErrorKind::Migrate);
    EXPECT_NE(store.error().display().find("NOT NULL constraint failed"), std::string::npos) << store.error().display();
    // Opened without open_store, which would try the same migration and fail again.
    auto c = Connection::open(path);
    EXPECT_EQ(scalar(**c, "SELECT max(version) FROM schema_migrations"), 1);
    EXPECT_EQ(text_scalar(**c, "SELECT visited_at FROM history"), "not a date");
    // None of the tables the migration creates may remain, so the changes made before the failing
    // row were undone too.
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM sqlite_schema WHERE name IN ('kv', 'history_new', 'downloads')"), 0);
}

TEST(Schema, RefusedDatabasesAreLeftUntouched) {
    struct Case {
        const char* name;
        std::string bookkeeping_sql;  // applied to a current database; empty: not SQLite at all
        ErrorKind kind;
        const char* message;
    };
    // Each case must be refused with its own error kind and message. Number 3 is the first one
    // that is not embedded; adding a third migration means raising it.
    const Case cases[] = {
        {"not sqlite", "", ErrorKind::Db, "file is not a database"},
        {"newer schema",
         "INSERT INTO schema_migrations VALUES (3, 'later', 0, 1, x'00', 0)", ErrorKind::Migrate,
         "migration 3 was applied by a newer version"},
        {"changed text", "UPDATE schema_migrations SET checksum = x'00' WHERE version = 2", ErrorKind::Migrate,
         "migration 2 was changed"},
        {"recorded failure", "UPDATE schema_migrations SET success = 0 WHERE version = 2", ErrorKind::Migrate,
         "migration 2 is recorded as failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto path = dir / "tarnix.db";
        // The text is longer than SQLite's 100-byte header, so the start of it is read as a header
        // and rejected.
        if (c.bookkeeping_sql.empty()) {
            tarnix::testing::write_file(path, std::string("This is a text file, not a database.\n") +
                                                  std::string(5000, 'x'));
        } else {
            // Store and connection live only in this branch and are closed at its end, so the
            // bytes read below are the complete database.
            auto store = open_store(path);
            ASSERT_TRUE(store);
            auto conn = store->connection();
            ASSERT_TRUE((*conn)->exec(c.bookkeeping_sql));
        }
        // Closing the last connection folds the log into the file.
        ASSERT_FALSE(std::filesystem::exists(dir / "tarnix.db-wal"));
        auto before = tarnix::testing::read_file(path);
        auto store = open_store(path);
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error().kind(), c.kind);
        EXPECT_NE(store.error().display().find(c.message), std::string::npos) << store.error().display();
        // The refusal has to come before anything is written: the file must match byte for byte,
        // and no log may be left next to it.
        EXPECT_EQ(tarnix::testing::read_file(path), before);
        EXPECT_FALSE(std::filesystem::exists(dir / "tarnix.db-wal"));
    }
}

TEST(Schema, ConstraintsAndCascades) {
    TempDir dir;
    auto store = open_store(dir / "tarnix.db");
    ASSERT_TRUE(store);
    auto c = store->connection();
    // Profile a gets three tabs, of which only t3 is active, and one row or more in each other
    // table. Profile b has a single visit, and bm2 belongs to no profile; these are what must
    // survive the deletion at the end.
    ASSERT_TRUE((*c)->exec(
        "INSERT INTO profiles (id, name, accent_color, created_at) VALUES ('a', 'A', '#1', 't'), ('b', 'B', '#2', 't');"
        "INSERT INTO tabs (id, profile_id, url, position) VALUES ('t1', 'a', 'u', 0), ('t2', 'a', 'u', 1);"
        "INSERT INTO tabs (id, profile_id, url, position, is_active) VALUES ('t3', 'a', 'u', 2, 1);"
        "INSERT INTO history (profile_id, url, visited_at) VALUES ('a', 'u', 1), ('b', 'u', 2);"
        "INSERT INTO downloads (id, profile_id, filename, save_path, url, state, started_at)"
        " VALUES ('d1', 'a', 'f', '/f', 'u', 'completed', 1);"
        "INSERT INTO bookmarks (id, profile_id, title, url, created_at) VALUES ('bm1', 'a', 'x', 'u', 1),"
        " ('bm2', NULL, 'x', 'u', 1), ('bm3', 'a', 'x', 'u', 1);"));

    struct Refused {
        const char* sql;
        const char* message;
    };
    // t4 would be a second active tab in profile a, while several inactive tabs are fine. The two
    // updates set their flag on a and b at once, though only one profile may hold it.
    const Refused refused[] = {
        {"INSERT INTO tabs (id, profile_id, url, position, is_active) VALUES ('t4', 'a', 'u', 3, 1)", "UNIQUE"},
        {"UPDATE profiles SET is_default = 1", "UNIQUE"},
        {"UPDATE profiles SET is_active = 1", "UNIQUE"},
        {"INSERT INTO bookmarks (id, profile_id, title, url, created_at) VALUES ('bm4', 'nobody', 'x', 'u', 1)",
         "FOREIGN KEY"},
        {"INSERT INTO tabs (id, profile_id, url, position) VALUES ('t5', 'a', NULL, 4)", "NOT NULL"},
    };
    for (const auto& r : refused) {
        auto result = (*c)->exec(r.sql);
        ASSERT_FALSE(result) << r.sql;
        EXPECT_EQ(result.error().kind(), ErrorKind::Db);
        EXPECT_NE(result.error().display().find(r.message), std::string::npos) << result.error().display();
    }

    // SQLite by default enforces foreign keys only on connections that switch them on, so this
    // also shows that the store's connection does. The tabs, visit, download and bookmarks bm1 and
    // bm3 of profile a go with it.
    ASSERT_TRUE((*c)->exec("DELETE FROM profiles WHERE id = 'a'"));
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM tabs"), 0);
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM history"), 1);
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM downloads"), 0);
    EXPECT_EQ(text_scalar(**c, "SELECT group_concat(id) FROM bookmarks"), "bm2");
}
