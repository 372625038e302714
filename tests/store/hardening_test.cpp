// The store against a second process, files that are not ours, files it cannot
// write, and stored workspaces with one unreadable field.

#include <gtest/gtest.h>

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "child_process.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;
using namespace std::chrono_literals;

namespace {

constexpr const char* folder_env = "TARNIX_TEST_FOLDER";

// A database made by another program, written with SQLite directly.
void write_foreign_database(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(StoreChild, DISABLED_HoldTheFolder) {
    const char* folder = std::getenv(folder_env);
    ASSERT_NE(folder, nullptr);
    auto store = open_store(std::filesystem::path(folder) / "tarnix.db");
    ASSERT_TRUE(store) << store.error().display();
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

TEST(StoreFolder, ASecondProcessOnTheFolderIsRefused) {
    tarnix::testing::TempDir dir;
    {
        tarnix::testing::ChildProcess child("StoreChild.DISABLED_HoldTheFolder", {std::string(folder_env) + "=" + dir.path().string()});
        ASSERT_TRUE(child.started());
        auto started = std::chrono::steady_clock::now();
        while (child.read_for(20ms).find("holding") == std::string::npos)
            ASSERT_LT(std::chrono::steady_clock::now() - started, 20s) << "the child did not open the store";
        auto second = open_store(dir / "tarnix.db");
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().display(),
                  "database error: the data folder " + dir.path().string() + " is in use by another Tarnix Browser process");
    }
    // The child is gone, and its lock with it.
    auto after = open_store(dir / "tarnix.db");
    ASSERT_TRUE(after) << after.error().display();
    // One process, one store: a second open while the first lives is refused too.
    EXPECT_FALSE(open_store(dir / "tarnix.db"));
}

TEST(StoreFolder, FilesThatAreNotOursAreRefusedUntouched) {
    struct Row {
        const char* name;
        void (*make)(const std::filesystem::path&);
        std::string error;
    };
    const Row rows[] = {
        {"empty file", [](const std::filesystem::path& p) { tarnix::testing::write_file(p, ""); }, "is empty (0 bytes)"},
        {"another program's database", write_foreign_database, "belongs to another program"},
        {"no database", [](const std::filesystem::path& p) { tarnix::testing::write_file(p, std::string(4096, 'x')); },
         "file is not a database"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tarnix::testing::TempDir dir;
        row.make(dir / "tarnix.db");
        const std::string before = tarnix::testing::read_file(dir / "tarnix.db");
        auto store = open_store(dir / "tarnix.db");
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error().kind(), ErrorKind::Db);
        EXPECT_NE(store.error().display().find(row.error), std::string::npos) << store.error().display();
        EXPECT_EQ(tarnix::testing::read_file(dir / "tarnix.db"), before) << "nothing is written into it";
        EXPECT_FALSE(std::filesystem::exists(dir / "tarnix.db-wal"));
    }
}

// Read-only files need a file system that refuses writes even to root: a
// read-only bind mount in a mount namespace of its own.
TEST(StoreChild, DISABLED_ReadOnlyFiles) {
    if (::unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("no mount namespace\n");
        GTEST_SKIP();
    }
    tarnix::testing::TempDir dir;
    const auto db = dir / "tarnix.db";
    { ASSERT_TRUE(open_store(db)); }
    // The database file alone read-only.
    ASSERT_EQ(::mount(db.c_str(), db.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, db.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto file = open_store(db);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().display(), "database error: the database " + db.string() + " can be read but not written");
    ASSERT_EQ(::umount(db.c_str()), 0);
    // The whole folder read-only.
    ASSERT_EQ(::mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, dir.path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto folder = open_store(db);
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().display().find("the data folder " + dir.path().string() + " cannot be written"),
              std::string::npos)
        << folder.error().display();
    ::umount(dir.path().c_str());
    std::printf("checked\n");
}

TEST(StoreFolder, ReadOnlyFilesStopTheOpen) {
    tarnix::testing::ChildProcess child("StoreChild.DISABLED_ReadOnlyFiles", {});
    ASSERT_TRUE(child.started());
    const std::string out = child.read_to_outcome(30s);
    if (out.find("no mount namespace") != std::string::npos) GTEST_SKIP() << "this machine allows no mount namespace";
    EXPECT_NE(out.find("checked"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  FAILED  ]"), std::string::npos) << out;
}

TEST(LoadState, OneUnreadableFieldLeavesTheRestOfTheWorkspace) {
    tarnix::testing::TempDir dir;
    auto store = open_store(dir / "tarnix.db");
    ASSERT_TRUE(store);
    desktop::TestDataProtection protection;
    const char* rows[] = {
        // Deeper than the reader accepts, as an older version let through.
        R"({"siteShields":)" "%DEEP%" R"(,"groups":[{"id":"grp_1","name":"G"}],"proxy":{"protocol":"http","host":"p.example","port":8080},"fingerprint":{"blockWebRTC":false}})",
        // A known field of the wrong type.
        R"({"splitRatio":"half","groups":[{"id":"grp_1","name":"G"}],"proxy":{"protocol":"http","host":"p.example","port":8080},"fingerprint":{"blockWebRTC":false}})",
    };
    for (std::string extra : rows) {
        SCOPED_TRACE(extra.substr(0, 20));
        if (auto at = extra.find("%DEEP%"); at != std::string::npos) extra.replace(at, 6, nested(130));
        auto c = store->connection();
        ASSERT_TRUE((*c)->exec("DELETE FROM profiles"));
        auto insert = (*c)->prepare(
            "INSERT INTO profiles (id, name, accent_color, is_default, is_active, created_at, extra) "
            "VALUES ('ws_1', 'One', '#111', 1, 1, '2024-01-01T00:00:00+00:00', ?)");
        ASSERT_TRUE(insert->bind(1, extra));
        ASSERT_TRUE(insert->run());
        insert = Statement{};
        Preserved preserved;
        auto s = load_state(*store, protection, &preserved);
        ASSERT_TRUE(s) << s.error().display();
        const auto& ws = s->workspaces.at(0);
        ASSERT_TRUE(ws.proxy);
        EXPECT_EQ(ws.proxy->host, "p.example");
        ASSERT_EQ(ws.groups.size(), 1u);
        EXPECT_EQ(ws.groups[0].name, "G");
        ASSERT_TRUE(ws.fingerprint);
        EXPECT_FALSE(ws.fingerprint->block_web_rtc);
        EXPECT_FALSE(ws.extra.contains("siteShields"));
        // The stored text stays as it was until the workspace changes.
        EXPECT_EQ(preserved.extras.at("ws_1").stored, extra);
    }
}

TEST(LoadState, SettingsWithANulAndGarbageAreNotTakenAsRead) {
    tarnix::testing::TempDir dir;
    auto store = open_store(dir / "tarnix.db");
    ASSERT_TRUE(store);
    const std::string text = std::string(R"({"searchEngine":"bing"})") + '\0' + "garbage";
    {
        auto c = store->connection();
        ASSERT_TRUE(put_kv(**c, "settings", text));
    }
    desktop::TestDataProtection protection;
    Preserved preserved;
    auto s = load_state(*store, protection, &preserved);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_NE(s->settings["searchEngine"], "bing");
    EXPECT_EQ(preserved.settings_text, text);
}
