/*
 * Checks on a fixed clock which tabs an idle pass archives, puts to sleep or leaves alone, and
 * that a moved window is saved after a pass. A test lays out two workspaces with setup, makes a
 * pass with run, then reads snapshots for the result and the fixture's recorded events and states
 * for what was announced. Setup comes before run and may be repeated within a test, because it
 * replaces the workspaces. The minute arithmetic is also tested by itself, without an app, and the
 * window test builds its own app around a window it can move.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "../util/test_async.hpp"
#include "app/background/idle_tabs.hpp"
#include "app/build_app.hpp"
#include "app_fixture.hpp"
#include "state/state_ops.hpp"
#include "store/queries.hpp"
#include "util/clock.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

constexpr std::int64_t now = 1'700'000'000'000;
constexpr std::int64_t minute = 60000;
constexpr std::int64_t int_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int_min = std::numeric_limits<std::int64_t>::min();

// The fields with defaults come last, so a row can stop early: {"a3", url, 120, true} is a pinned,
// awake tab titled T.
struct TabSpec {
    std::string id;
    std::string url;
    std::int64_t idle_minutes;
    bool pinned = false;
    bool asleep = false;
    std::string title = "T";
};

// The timer's runs on a fixed clock: the active workspace "wa" (active tab "a1",
// split partner "a2") and the inactive "wb" (active tab "b1").
struct IdleTabs : ::testing::Test, test::AppFixture {
    // The base class builds the app before this body runs, so only what happens after that sees
    // the fixed time.
    IdleTabs() { clock::set_for_tests(now); }
    ~IdleTabs() override { clock::set_for_tests(std::nullopt); }

    void setup(std::vector<TabSpec> a, std::vector<TabSpec> b, json settings) {
        auto s = app::lock_state(*app);
        // A copy, because the list it comes from is cleared next. Both workspaces start from it,
        // so fields the tests do not set keep the values the app gave them.
        state::Workspace base = s->workspaces.at(0);
        s->workspaces.clear();
        for (auto [id, specs] : {std::pair{"wa", a}, std::pair{"wb", b}}) {
            state::Workspace w = base;
            w.id = id;
            w.tabs.clear();
            w.archived_tabs.clear();
            for (auto& spec : specs) {
                state::Tab t;
                t.id = spec.id;
                t.workspace_id = id;
                t.url = spec.url;
                t.title = spec.title;
                t.pinned = spec.pinned;
                t.asleep = spec.asleep;
                // The extra millisecond puts a tab just beyond its limit: 60 idle minutes give now
                // - 3600001, older than the cut-off now - 3600000, and 0 minutes give now - 1.
                t.last_active_at = now - spec.idle_minutes * minute - 1;
                w.tabs.push_back(t);
            }
            w.active_tab_id = std::string(id) == "wa" ? "a1" : "b1";
            // Set even when a test lists no a2, so the pass must also cope with a split partner
            // that is not there.
            w.split_tab_id = std::string(id) == "wa" ? std::optional<std::string>("a2") : std::nullopt;
            s->workspaces.push_back(w);
        }
        s->active_workspace_id = "wa";
        // Both switches go off before the test's settings are laid over them, so a repeated setup
        // does not inherit them. Other keys, such as archiveMinutes, do keep the value of an
        // earlier call.
        s->settings["archiveEnabled"] = false;
        s->settings["memorySaverEnabled"] = false;
        s->settings.update(settings);
    }
    void run() {
        test::run_on(runtime.executor(), app::run_idle_tab_pass(app));
        engine->sync();
    }
    // The workspace is copied out before the temporary snapshot that holds it is gone. The id must
    // name an existing workspace.
    state::Workspace ws(const std::string& id) { return *state::find_workspace(app::snapshot_state(*app), id); }
    std::vector<std::string> ids(const state::Workspace& w) {
        std::vector<std::string> out;
        for (auto& t : w.tabs) out.push_back(t.id);
        return out;
    }
    std::vector<std::string> archived(const state::Workspace& w) {
        std::vector<std::string> out;
        for (auto& t : w.archived_tabs) out.push_back(t.id);
        return out;
    }
    std::vector<std::string> asleep(const state::Workspace& w) {
        std::vector<std::string> out;
        for (auto& t : w.tabs)
            if (t.asleep) out.push_back(t.id);
        return out;
    }
};

// Every kind of tab, each idle for two hours unless said otherwise.
std::vector<TabSpec> mixed_a() {
    // Idle time alone would select all but a9, whose 10 minutes are below both limits used with
    // this list, 60 and 30. The rest differ in place on screen, pin, kind of address, missing
    // title or being asleep already.
    return {{"a1", "https://active.test/", 120},      {"a2", "https://split.test/", 120},
            {"a3", "https://pinned.test/", 120, true}, {"a4", "about:blank", 120},
            {"a5", "tarnix://settings", 120},          {"a6", "", 120},
            {"a7", "about:tbrowser", 120},             {"a8", "https://old.test/", 120, false, false, ""},
            {"a9", "https://recent.test/", 10},        {"a10", "https://sleeping.test/", 120, false, true}};
}
std::vector<TabSpec> mixed_b() { return {{"b1", "https://b-active.test/", 120}, {"b2", "https://b-old.test/", 120}}; }

}  // namespace

TEST_F(IdleTabs, ArchivingTakesExactlyTheEligibleTabs) {
    setup(mixed_a(), mixed_b(), {{"archiveEnabled", true}, {"archiveMinutes", 60}});
    auto states_before = states().size();
    run();
    auto a = ws("wa");
    auto b = ws("wb");
    // Being asleep does not keep a10 from the archive, while a pin keeps a3 and an internal or
    // empty address keeps a4 to a7.
    EXPECT_EQ(archived(a), (std::vector<std::string>{"a8", "a10"}));
    EXPECT_EQ(ids(a), (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a9"}));
    EXPECT_EQ(archived(b), (std::vector<std::string>{"b2"})) << "the active tab of any workspace stays";
    const auto& entry = a.archived_tabs[0];
    EXPECT_EQ(entry.title, "https://old.test/") << "an untitled tab is listed by its address";
    EXPECT_EQ(entry.archived_at, now);
    // The tabs on screen count as just used.
    EXPECT_EQ(state::find_tab(a, "a1")->last_active_at, now);
    EXPECT_EQ(state::find_tab(a, "a2")->last_active_at, now);
    EXPECT_EQ(states().size(), states_before + 1) << "one publication for the archiving";
}

TEST_F(IdleTabs, TheMemorySaverSleepsIdleTabsButNotTheOnesOnScreen) {
    setup(mixed_a(), mixed_b(), {{"memorySaverEnabled", true}, {"memorySaverMinutes", 30}});
    auto states_before = states().size();
    run();
    // The saver is less choosy than the archive: the internal and empty pages a4 to a7 sleep too.
    // In wa only a3, a9 and the two on screen stay awake; a10 was asleep from the start.
    EXPECT_EQ(asleep(ws("wa")), (std::vector<std::string>{"a4", "a5", "a6", "a7", "a8", "a10"}));
    EXPECT_EQ(asleep(ws("wb")), (std::vector<std::string>{"b1", "b2"})) << "an inactive workspace's active tab sleeps";
    std::vector<std::string> slept;
    for (const auto& e : events("tb:tab")) {
        EXPECT_EQ(e.at("kind"), "sleep");
        EXPECT_EQ(e.at("asleep"), true);
        slept.push_back(e.at("tabId"));
    }
    // In pass order, wa before wb. a10 is missing because it was asleep already, so eight sleeping
    // tabs come with seven events.
    EXPECT_EQ(slept, (std::vector<std::string>{"a4", "a5", "a6", "a7", "a8", "b1", "b2"}));
    EXPECT_EQ(states().size(), states_before + slept.size()) << "each tab put to sleep publishes once";
    EXPECT_TRUE(ids(ws("wa")).size() == 10u && archived(ws("wa")).empty());
}

TEST_F(IdleTabs, ATabArchivedInARunDoesNotAlsoSleep) {
    setup(mixed_a(), mixed_b(),
          {{"archiveEnabled", true}, {"archiveMinutes", 60}, {"memorySaverEnabled", true}, {"memorySaverMinutes", 30}});
    run();
    EXPECT_EQ(archived(ws("wa")), (std::vector<std::string>{"a8", "a10"}));
    for (const auto& e : events("tb:tab")) EXPECT_NE(e.at("tabId"), "a8");
}

TEST_F(IdleTabs, SettingsThatLeaveTheTabsAlone) {
    // int_max minutes times 60000 does not fit in 64 bits, so the cut-off must stop at the lowest
    // value rather than wrap round and take the idle tab. The last row's 59 minute tab would go if
    // 1.5 were obeyed, but stays under 60.
    struct Case {
        const char* name;
        json settings;
    } cases[] = {
        {"switched off", {{"archiveEnabled", false}, {"memorySaverEnabled", false}}},
        {"the text \"true\"", {{"archiveEnabled", "true"}, {"memorySaverEnabled", "true"}}},
        {"the number 1", {{"archiveEnabled", 1}, {"memorySaverEnabled", 1}}},
        {"minutes beyond any age", {{"archiveEnabled", true}, {"archiveMinutes", int_max},
                                    {"memorySaverEnabled", true}, {"memorySaverMinutes", int_max / 2}}},
        {"a fraction of a minute counts as 60", {{"archiveEnabled", true}, {"archiveMinutes", 1.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup({{"a1", "https://a.test/", 0}, {"a3", "https://idle.test/", 59}}, {{"b1", "https://b.test/", 0}},
              c.settings);
        run();
        EXPECT_TRUE(archived(ws("wa")).empty());
        EXPECT_TRUE(asleep(ws("wa")).empty());
    }
}

TEST_F(IdleTabs, NegativeOrHugeNegativeMinutesArchiveEveryEligibleTab) {
    // The cut-offs are now, now plus five minutes, and twice the highest value there is; the last
    // count is the first whose product with 60000 no longer fits. A tab used 1 ms ago is older
    // than each of them, yet the active a1 and the pinned a4 remain.
    for (std::int64_t minutes : {std::int64_t(0), std::int64_t(-5), int_min, int_min / minute - 1}) {
        SCOPED_TRACE(minutes);
        setup({{"a1", "https://a.test/", 0}, {"a3", "https://fresh.test/", 0}, {"a4", "https://pin.test/", 0, true}},
              {{"b1", "https://b.test/", 0}}, {{"archiveEnabled", true}, {"archiveMinutes", minutes}});
        run();
        EXPECT_EQ(archived(ws("wa")), (std::vector<std::string>{"a3"}));
    }
}

TEST_F(IdleTabs, TheArchiveKeepsItsNewest500) {
    setup({{"a1", "https://a.test/", 0}, {"x1", "https://x1.test/", 120}, {"x2", "https://x2.test/", 120}},
          {{"b1", "https://b.test/", 0}}, {{"archiveEnabled", true}});
    {
        // Locked in a block of its own, so the lock is released before the pass needs the state.
        // The entries go in after setup, which clears the archive.
        auto s = app::lock_state(*app);
        auto& list = state::find_workspace(*s, "wa")->archived_tabs;
        for (int i = 0; i < 500; ++i) list.push_back(state::ArchivedTab{"old" + std::to_string(i), "https://o.test/", "O"});
    }
    run();
    auto list = archived(ws("wa"));
    ASSERT_EQ(list.size(), 500u);
    // 502 entries lose the two at the front, old0 and old1. old2 to old499 then fill places 0 to
    // 497, and x1 and x2 follow at 498 and 499.
    EXPECT_EQ(list.front(), "old2");
    EXPECT_EQ(list[497], "old499");
    EXPECT_EQ(list.back(), "x2");
}

TEST(IdleTabMinutes, ReadingAndCutOffsSaturate) {
    // Whole numbers that fit a signed 64-bit value are taken as they are. A fraction, a text, a
    // missing key and the largest unsigned number give the caller's fallback, which is 30 in one
    // check to show that it is not fixed at 60.
    const json settings = {{"n", 45},      {"neg", -7},   {"float", 1.5},  {"text", "30"},
                           {"max", int_max}, {"beyond", std::numeric_limits<std::uint64_t>::max()}};
    EXPECT_EQ(app::minutes_setting(settings, "n", 60), 45);
    EXPECT_EQ(app::minutes_setting(settings, "neg", 60), -7);
    EXPECT_EQ(app::minutes_setting(settings, "float", 60), 60);
    EXPECT_EQ(app::minutes_setting(settings, "text", 60), 60);
    EXPECT_EQ(app::minutes_setting(settings, "missing", 30), 30);
    EXPECT_EQ(app::minutes_setting(settings, "max", 60), int_max);
    EXPECT_EQ(app::minutes_setting(settings, "beyond", 60), 60);

    EXPECT_EQ(app::idle_cutoff(now, 60), now - 60 * minute);
    EXPECT_EQ(app::idle_cutoff(now, -1), now + minute);
    EXPECT_EQ(app::idle_cutoff(now, int_max), int_min);
    EXPECT_EQ(app::idle_cutoff(-now, int_max / minute), int_min) << "the product fits, the difference does not";
    EXPECT_EQ(app::idle_cutoff(now, int_min), int_max);
}

namespace {

// A main window the test can move. The mutex is there because the app's own threads may ask for
// the place while the test changes it; an empty value means the place cannot be read.
struct MovablePlacement final : app::MainWindowPlacement {
    std::mutex mutex;
    std::optional<state::Placement> now;
    std::optional<state::Placement> capture() override {
        std::lock_guard lock(mutex);
        return now;
    }
    void move_to(std::optional<state::Placement> p) {
        std::lock_guard lock(mutex);
        now = p;
    }
};

}  // namespace

TEST(IdleTabTimer, AMovedWindowIsSavedAfterTheNextRun) {
    tarnix::testing::TempDir dir;
    store::Store store = *store::open_store(dir / "tarnix.db");
    auto engine = platform::headless::HeadlessPlatform::create();
    auto window = std::make_shared<MovablePlacement>();
    util::Runtime runtime{2, 1};
    auto built = app::build_browser_app(
        {engine, window, store, std::make_shared<desktop::TestDataProtection>(), dir / "profiles"}, runtime);
    ASSERT_TRUE(built);
    auto app = built->app;
    auto stored = [&] { return *store::load_window_placement(store); };

    // A window whose place cannot be read only skips the check.
    test::run_on(runtime.executor(), app::run_idle_tab_pass(app));
    for (state::Placement p : {state::Placement{10, 20, 810, 620, false}, state::Placement{30, 20, 830, 620, true}}) {
        window->move_to(p);
        test::run_on(runtime.executor(), app::run_idle_tab_pass(app));
        // The save need not be finished when the pass returns, hence the wait. The check after it
        // shows both places if the wait runs out.
        test::eventually([&] { return stored() == p; });
        EXPECT_EQ(stored(), p);
    }
    runtime.shutdown();
    engine->end_loop();
}

// A tab playing sound is in use: neither archived nor put to sleep until it stops.
TEST_F(IdleTabs, ATabPlayingSoundStaysUntilItStops) {
    setup(mixed_a(), mixed_b(),
          {{"archiveEnabled", true}, {"archiveMinutes", 60}, {"memorySaverEnabled", true}, {"memorySaverMinutes", 30}});
    auto sound = [&](const std::string& ws_id, const std::string& tab, bool playing) {
        platform::post_page_event(app->webviews()->make_tab_handler_context(tab, ws_id), platform::page::Audio{playing});
    };
    sound("wa", "a8", true);
    sound("wb", "b1", true);
    sound("wb", "b2", true);
    sound("wb", "b2", false);
    // The pump's answer to a find result marks the end of what came before.
    platform::post_page_event(app->webviews()->make_tab_handler_context("a1", "wa"), platform::page::Find{0, 0});
    ASSERT_TRUE(eventually([&] { return !events("tb:find").empty(); }));
    run();
    EXPECT_EQ(archived(ws("wa")), (std::vector<std::string>{"a10"}));
    EXPECT_EQ(asleep(ws("wa")), (std::vector<std::string>{"a4", "a5", "a6", "a7"}));
    EXPECT_EQ(archived(ws("wb")), (std::vector<std::string>{"b2"})) << "a tab that stopped is idle again";
    EXPECT_TRUE(asleep(ws("wb")).empty());

    sound("wa", "a8", false);
    platform::post_page_event(app->webviews()->make_tab_handler_context("a1", "wa"), platform::page::Find{0, 0});
    // The first marker's event is still recorded, so the wait is for a second one; a check for not
    // empty would pass at once.
    ASSERT_TRUE(eventually([&] { return events("tb:find").size() == 2; }));
    run();
    // The clock has not moved, so a8 can go now because the end of its sound did not count as use.
    // New entries join the end, hence a10 first.
    EXPECT_EQ(archived(ws("wa")), (std::vector<std::string>{"a10", "a8"}));
}
