/*
 * Checks how the application is built, how it saves its state and how the state lock behaves,
 * against a real store in a scratch folder. Two fakes stand at the edges: a window placement that
 * counts its reads, which also tells how many saves ran, and a data protection that can hold one
 * save half-way. The tests change the state under the lock, then save directly or wake the
 * autosave, and read the result from the database itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "address/json_readers.hpp"
#include "app/build_app.hpp"
#include "state/workspace_ops.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "headless/headless.hpp"
#include "util/runtime.hpp"
#include "../store/temp_dir.hpp"
#include "util/eventually.hpp"

using namespace tarnix;
using namespace std::chrono_literals;

namespace {

// Saves read the placement on other threads while a test sets it, so the value is behind a mutex
// and the counter is atomic.
class FakePlacement final : public app::MainWindowPlacement {
public:
    std::optional<state::Placement> capture() override {
        ++reads;
        std::lock_guard lock(mutex);
        return placement;
    }
    void set(std::optional<state::Placement> p) {
        std::lock_guard lock(mutex);
        placement = p;
    }
    std::atomic<int> reads{0};

private:
    std::mutex mutex;
    // Empty until a test sets it; a save then has no placement to write.
    std::optional<state::Placement> placement;
};

// Holds the first protection call until released, to freeze one save half-way.
class GatedProtection final : public desktop::DataProtection {
public:
    // Only the first caller waits for the gate; later ones pass straight through, even while it is
    // closed. The inner call is made after the mutex is released.
    Result<desktop::Bytes> protect(std::span<const std::uint8_t> plain) override {
        {
            std::unique_lock lock(mutex_);
            if (++waiting_ == 1) {
                changed_.notify_all();
                // Waiting gives up the mutex, which lets the test thread see the count and later
                // open the gate. The condition covers a gate that was opened before this point.
                changed_.wait(lock, [&] { return open_; });
            }
        }
        return inner_.protect(plain);
    }
    Result<desktop::Bytes> unprotect(std::span<const std::uint8_t> sealed) override { return inner_.unprotect(sealed); }
    // Returns at once if a call has already come in, so it does not matter which thread gets there
    // first.
    void wait_for_caller() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    desktop::TestDataProtection inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

struct Fixture {
    tarnix::testing::TempDir dir;
    store::Store store = *store::open_store(dir / "tarnix.db");
    std::shared_ptr<FakePlacement> window = std::make_shared<FakePlacement>();
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    util::Runtime runtime{2, 1};

    // The workers end first, while the engine, the window and the store that their tasks use are
    // all still there.
    ~Fixture() {
        runtime.shutdown();
        engine->end_loop();
    }

    std::shared_ptr<app::BrowserApp> build(std::shared_ptr<desktop::DataProtection> protection =
                                               std::make_shared<desktop::TestDataProtection>()) {
        auto built = app::build_browser_app({engine, window, store, std::move(protection), dir / "profiles"}, runtime);
        EXPECT_TRUE(built) << built.error().display();
        return built->app;
    }
    // Empty text means that no default profile row exists, which is how a test sees that nothing
    // has been saved yet.
    std::string stored_name() {
        auto c = store.connection();
        auto s = (*c)->prepare("SELECT name FROM profiles WHERE is_default = 1");
        if (!*s->step()) return "";
        return *s->text_at(0);
    }
};

}  // namespace

TEST(BrowserApp, BuildLoadsTheStateAndRemovesStaleAdblockData) {
    Fixture f;
    // A name must start with "adblock-" and end in ".dat", with nothing required between them. A
    // capital letter, a missing dash or a further ending keeps the file.
    const char* removed[] = {"adblock-.dat", "adblock-filters.dat"};
    const char* kept[] = {"Adblock-x.dat", "adblockx.dat", "adblock-x.dat.bak", "tarnix.db"};
    for (auto name : removed) tarnix::testing::write_file(f.dir / name, "x");
    for (auto name : kept) {
        // The database is one of the kept names and is already open, so it must not be overwritten
        // with the test text.
        if (!std::filesystem::exists(f.dir / name)) tarnix::testing::write_file(f.dir / name, "x");
    }
    // The name fits the pattern, but this is a folder, and folders stay.
    std::filesystem::create_directory(f.dir / "adblock-dir.dat");
    auto app = f.build();
    for (auto name : removed) EXPECT_FALSE(std::filesystem::exists(f.dir / name)) << name;
    for (auto name : kept) EXPECT_TRUE(std::filesystem::exists(f.dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(f.dir / "adblock-dir.dat"));
    auto snap = app::snapshot_state(*app);
    ASSERT_EQ(snap.workspaces.size(), 1u);
    EXPECT_EQ(snap.workspaces[0].name, "Personal");
    // Building writes nothing.
    EXPECT_EQ(f.stored_name(), "");
}

TEST(BrowserApp, PlacementIsWrittenOnlyWhenItChanged) {
    Fixture f;
    auto app = f.build();
    f.window->set(state::Placement{10, 20, 1290, 840, false});
    ASSERT_TRUE(app::save_state(*app));
    EXPECT_EQ(**store::get_kv(f.store, "window"), R"({"left":10,"top":20,"right":1290,"bottom":840,"maximized":false})");
    {
        auto c = f.store.connection();
        // Changes the row without the application knowing, so that any further write of the
        // placement would show.
        ASSERT_TRUE(store::put_kv(**c, "window", "marker"));
    }
    // The placement is the same as at the last save, so the marker stays: the comparison is with
    // what was last written, not with the row in the store.
    ASSERT_TRUE(app::save_state(*app));
    EXPECT_EQ(**store::get_kv(f.store, "window"), "marker");
    // A placement that cannot be read (or a pending change of window mode) writes nothing.
    f.window->set(std::nullopt);
    ASSERT_TRUE(app::save_state(*app));
    EXPECT_EQ(**store::get_kv(f.store, "window"), "marker");
    f.window->set(state::Placement{0, 0, 100, 100, true});
    ASSERT_TRUE(app::save_state(*app));
    EXPECT_EQ(**store::get_kv(f.store, "window"), R"({"left":0,"top":0,"right":100,"bottom":100,"maximized":true})");
}

TEST(BrowserApp, AutosaveGathersABurstOfWakeUps) {
    Fixture f;
    auto app = f.build();
    {
        auto state = app::lock_state(*app);
        state->workspaces[0].name = "changed";
    }
    for (int i = 0; i < 10; ++i) app->autosave_signal().notify();
    test::eventually([&] { return f.stored_name() == "changed"; });
    EXPECT_EQ(f.stored_name(), "changed");
    // Time passes on purpose: the notifications must not bring more saves later on.
    std::this_thread::sleep_for(600ms);
    int saves = f.window->reads;  // each save reads the placement once
    EXPECT_GE(saves, 1);
    // Ten wake-ups may cost two saves, because some can arrive when the first save has already
    // begun.
    EXPECT_LE(saves, 2);
}

TEST(BrowserApp, AnOlderSnapshotNeverCommitsAfterANewerOne) {
    Fixture f;
    auto gate = std::make_shared<GatedProtection>();
    auto app = f.build(gate);
    {
        auto state = app::lock_state(*app);
        state->workspaces[0].name = "older";
        // The password is what makes a save call the data protection; without it the first save
        // would never stop at the gate.
        state->workspaces[0].proxy = state::ProxyConfig{"http", "h", 1, "u", "pw", {}, {}};
    }
    // The first save takes its snapshot, then stops while protecting the password.
    auto first = std::async(std::launch::async, [&] { return app::save_state(*app); });
    // Once the save is inside the protection call, its snapshot holds "older". Changing the name
    // sooner could put "newer" into both saves and prove nothing.
    gate->wait_for_caller();
    {
        auto state = app::lock_state(*app);
        state->workspaces[0].name = "newer";
    }
    auto second = std::async(std::launch::async, [&] { return app::save_state(*app); });
    // Gives the second save time to overtake. The gate does not stop it, so if saves could overlap
    // it would commit "newer" now, and the first would write "older" over it once released.
    std::this_thread::sleep_for(100ms);
    gate->open();
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    EXPECT_EQ(f.stored_name(), "newer");
}

TEST(BrowserApp, LockAndSnapshot) {
    Fixture f;
    auto app = f.build();
    auto before = app::snapshot_state(*app);
    {
        auto state = app::lock_state(*app);
        state->workspaces.push_back(state::new_workspace("Second", "#000", "user"));
    }
    // The earlier snapshot is a copy, so the workspace added since does not appear in it.
    EXPECT_EQ(before.workspaces.size(), 1u);
    EXPECT_EQ(app::snapshot_state(*app).workspaces.size(), 2u);
    // A holder that throws leaves the lock usable.
    try {
        auto state = app::lock_state(*app);
        throw std::runtime_error("failed change");
    } catch (const std::runtime_error&) {
    }
    // This would hang if the exception had left the lock held. The count is still 2, since the
    // failed holder changed nothing.
    EXPECT_EQ(app::snapshot_state(*app).workspaces.size(), 2u);
}

TEST(BrowserApp, BuildInstallsTheFirstPagePolicyAndWiresPublication) {
    Fixture f;
    auto app = f.build();
    auto workspace_id = app::snapshot_state(*app).workspaces[0].id;
    // Nothing has been published by the test, so the entry can only come from the build.
    bool has_entry = app->page_policy()->read(
        [&](const address::PagePolicy& p) { return p.workspaces.contains(workspace_id); });
    EXPECT_TRUE(has_entry);
    auto targets = app->publish_targets();
    // Addresses are compared: a publication has to wake the application's own signal, not a copy
    // of it.
    EXPECT_EQ(targets.autosave, &app->autosave_signal());
    EXPECT_EQ(targets.page_policy, app->page_policy());
}
