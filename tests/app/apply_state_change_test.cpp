/*
 * Checks which tabs count as visible in a given state, and what applying a state change does to
 * the webviews, the tab's sleep and activity fields, the pending focus flag and the events sent to
 * the page. The first test is a table over plain state values and needs no application. The others
 * share a fixture that builds a real one on the headless engine: they edit its first tab under the
 * state lock, set window flags or engine failures, apply the change, and then look at the engine's
 * view. Work that a signal, a timer or a publication starts ends later, so those checks poll
 * within a limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "../util/test_async.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app/publication/state_publication.hpp"
#include "app_fixture.hpp"
#include "state/state_ops.hpp"
#include "store/load_state.hpp"
#include "util/clock.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using webview_manager::SplitSettings;

namespace {

// The workspace id is the one the table test gives its only workspace; the two must stay equal.
state::Tab tab(std::string id, std::string url) {
    state::Tab t;
    t.id = std::move(id);
    t.workspace_id = "ws1";
    t.url = std::move(url);
    return t;
}

}  // namespace

TEST(VisibleTabsOf, TheActiveTabThenAPartnerThatShowsAPage) {
    struct Case {
        const char* name;
        const char* active;
        const char* partner;  // none: no split
        const char* mode;
        std::optional<double> ratio;
        const char* focused;
        bool overlay;
        // Ids in the order expected, the active tab first. Empty when the overlay is open or the
        // active tab has no web page to show; a partner is then not shown on its own either.
        std::vector<std::string> shown;
        SplitSettings split;
        // In the expected split, mode 0 is side by side, 1 is stacked and 2 is a single pane. The
        // ratio is held between 0.25 and 0.75, so 0.9 gives 0.75 and 0.1 gives 0.25, while 0.4
        // passes as it is and a missing ratio reads 0.5. It is kept even when one pane is shown:
        // single mode with 0.4 expects {2, 0.4}.
        bool partner_focused;
    } cases[] = {
        {"alone", "a", nullptr, "horizontal", std::nullopt, "a", false, {"a"}, {2, 0.5}, false},
        {"side by side, ratio clamped", "a", "b", "horizontal", 0.9, "a", false, {"a", "b"}, {0, 0.75}, false},
        {"stacked, ratio clamped", "a", "b", "vertical", 0.1, "b", false, {"a", "b"}, {1, 0.25}, true},
        {"any other mode is side by side", "b", "a", "grid", 0.4, "b", false, {"b", "a"}, {0, 0.4}, false},
        {"single mode keeps one pane", "a", "b", "single", 0.4, "a", false, {"a"}, {2, 0.4}, false},
        {"partner is the active tab", "a", "a", "horizontal", std::nullopt, "a", false, {"a"}, {2, 0.5}, false},
        {"partner on about:blank", "a", "blank", "horizontal", std::nullopt, "a", false, {"a"}, {2, 0.5}, false},
        {"partner on an internal page", "a", "settings", "horizontal", std::nullopt, "a", false, {"a"}, {2, 0.5},
         false},
        {"partner gone", "a", "gone", "horizontal", std::nullopt, "a", false, {"a"}, {2, 0.5}, false},
        {"active on the new-tab page", "home", "a", "horizontal", std::nullopt, "a", false, {}, {2, 0.5}, false},
        {"overlay open", "a", "b", "horizontal", std::nullopt, "a", true, {}, {2, 0.5}, false},
    };
    for (auto& c : cases) {
        state::AppState s;
        s.settings = {{"splitMode", c.mode}};
        state::Workspace ws;
        ws.id = "ws1";
        ws.tabs = {tab("a", "https://a.test/"), tab("b", "https://b.test/"), tab("blank", "about:blank"),
                   tab("home", "about:tbrowser"), tab("settings", "tarnix://settings")};
        ws.active_tab_id = c.active;
        // The id "gone" belongs to none of the five tabs above, so that row covers a split whose
        // partner has been closed.
        if (c.partner) ws.split_tab_id = c.partner;
        ws.split_ratio = c.ratio;
        ws.focused_tab_id = c.focused;
        s.workspaces.push_back(ws);
        s.active_workspace_id = "ws1";

        auto v = app::visible_tabs_of(s, c.overlay);
        std::vector<std::string> shown;
        for (auto& r : v.requests) shown.push_back(r.tab_id);
        // Whole lists are compared, so order counts: with "b" active and "a" as partner the result
        // must be "b", "a".
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(v.split, c.split) << c.name;
        EXPECT_EQ(v.partner_focused, c.partner_focused) << c.name;
    }
}

namespace {

// The clock is set before the application is built, so its first state has that time.
struct ClockAt5000 {
    ClockAt5000() { clock::set_for_tests(5000); }
    // Clears the fixed time, so that it does not carry over into tests that run later in the same
    // process.
    ~ClockAt5000() { clock::set_for_tests(std::nullopt); }
};

// Bases are destroyed in reverse order, so the application's workers end while the log text and
// the fixed clock still exist. The log sink writes into that text, which therefore has to outlive
// them.
struct StateChange : ::testing::Test, test::LogCapture, ClockAt5000, test::AppFixture {
    std::string ws_id, tab_id;

    // These tests call the application's functions directly, so the IPC entry is left out. The ids
    // are read once, since the tests change this tab in place and do not replace it.
    StateChange() : AppFixture(/*with_ipc=*/false) {
        auto s = app::lock_state(*app);
        ws_id = s->workspaces[0].id;
        tab_id = s->workspaces[0].tabs[0].id;
    }

    // The reference points into the state passed in, so the caller must hold the lock for as long
    // as it uses it. The workspace and the tab must exist.
    state::Tab& the_tab(state::AppState& s) { return *state::find_tab(*state::find_workspace(s, ws_id), tab_id); }
    // Changes the tab under the lock and does no more: nothing is published or signalled, so each
    // test decides when the webviews follow.
    void set_tab(const std::function<void(state::Tab&)>& change) {
        auto s = app::lock_state(*app);
        change(the_tab(*s));
    }
    // Returns a copy, which stays valid after the lock is released.
    state::Tab tab_now() {
        auto s = app::lock_state(*app);
        return the_tab(*s);
    }

    // Runs the coroutine on the application's own executor, then syncs the engine so that the
    // checks that follow see its effects.
    void apply(bool focus = false) {
        test::run_on(runtime.executor(), app::apply_state_change(app, focus));
        engine->sync();
    }
    std::string label() { return "tab-" + tab_id; }
    // False both for a tab without a webview and for one whose webview is hidden; a test that must
    // tell them apart asks the engine for the view.
    bool shown() {
        auto v = engine->view(label());
        return v && v->visible;
    }
};

}  // namespace

TEST_F(StateChange, AShownSleepingTabWakesAndOneStateFollows) {
    set_tab([](state::Tab& t) {
        t.url = "https://example.test/";
        t.asleep = true;
        t.last_active_at = 1;
    });
    apply();
    EXPECT_TRUE(shown());
    EXPECT_EQ(engine->view(label())->url, "https://example.test/");
    EXPECT_FALSE(tab_now().asleep);
    // The time is the fixed clock's 5000, in place of the 1 set above.
    EXPECT_EQ(tab_now().last_active_at, 5000);
    EXPECT_EQ(states().size(), 1u);

    // Awake already: the handlers publish, this step does not.
    clock::set_for_tests(6000);
    apply();
    EXPECT_EQ(tab_now().last_active_at, 6000);
    // The count covers the states sent since the start, so one means that the second apply sent
    // none, although it moved the activity time to 6000.
    EXPECT_EQ(states().size(), 1u);
}

TEST_F(StateChange, ASleepingTabThatCannotBeShownStaysAsleep) {
    set_tab([](state::Tab& t) {
        t.url = "https://example.test/";
        t.asleep = true;
        t.last_active_at = 1;
    });
    // As many refusals as the manager makes attempts, so no retry can succeed within this showing.
    engine->refuse_creations(static_cast<int>(webview_manager::WebviewManager::kMaxBuildAttempts), "busy");
    app->webviews()->set_retry_delay(1ms);
    apply();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(tab_now().asleep);
    // The clock reads 5000, but a tab that was not shown does not count as used.
    EXPECT_EQ(tab_now().last_active_at, 1);
    EXPECT_TRUE(states().empty());
}

TEST_F(StateChange, FocusAskedForUnderTheOverlayWaitsForTheNextShowing) {
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    app->window_flags().set_overlay(true);
    apply(true);
    EXPECT_FALSE(engine->view(label())) << "nothing is built under the overlay";
    EXPECT_TRUE(app->window_flags().focus_pending());

    app->window_flags().set_overlay(false);
    // This call asks for no focus itself, so the single focus counted below comes from the request
    // left pending.
    apply(false);
    EXPECT_TRUE(shown());
    EXPECT_EQ(engine->count(label(), "focus"), 1u);
    EXPECT_FALSE(app->window_flags().focus_pending());

    // Turning the overlay on again hides the webview at once.
    app->window_flags().set_overlay(true);
    apply(false);
    EXPECT_FALSE(shown());
    EXPECT_EQ(engine->count(label(), "focus"), 1u);
}

TEST_F(StateChange, GoingToTheNewTabPageHidesTheWebviewAfterAPauseNotAtOnce) {
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    apply();
    ASSERT_TRUE(shown());

    // A request is already pending when the tab leaves for an internal page. The apply below must
    // drop it, or a later showing would take the keyboard from the shell page.
    app->window_flags().ask_focus_later();
    set_tab([](state::Tab& t) { t.url = "about:tbrowser"; });
    // Taken before the pause can begin, so the measured span is never shorter than the pause
    // itself.
    auto start = std::chrono::steady_clock::now();
    apply(true);
    EXPECT_FALSE(app->window_flags().focus_pending()) << "the shell page keeps the keyboard";
    EXPECT_TRUE(shown()) << "not at once";
    ASSERT_TRUE(eventually([&] { return !shown(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, app::kInternalPageHideDelay);

    // Back on a page within the pause: the webview stays.
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    apply();
    ASSERT_TRUE(shown());
    set_tab([](state::Tab& t) { t.url = "about:blank"; });
    apply();
    // Only the state changes here, with no apply after it. The hide that is already waiting has to
    // look at the state again when its pause ends, and must then leave the webview alone.
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    // Time passes on purpose: past the pause the webview must still be there.
    std::this_thread::sleep_for(app::kInternalPageHideDelay + 200ms);
    engine->sync();
    EXPECT_TRUE(shown());
}

TEST_F(StateChange, AFailedShowingIsLoggedAndSentAsANotice) {
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    engine->fail_window_size("main", "no surface");
    apply();
    EXPECT_FALSE(engine->view(label()));
    std::vector<std::string> notices;
    for (auto& [event, payload] : engine->emitted("main")) {
        if (event == "tb:notice") notices.push_back(payload.get<std::string>());
    }
    // Exactly one notice, holding the bare error text; the words about showing the tab appear in
    // the log line only.
    EXPECT_EQ(notices, (std::vector<std::string>{"no surface"}));
    EXPECT_NE(log_text.str().find(" WARN tarnix_browser::app: showing the tab failed: no surface"), std::string::npos)
        << log_text.str();
}

TEST_F(StateChange, TheWebviewSyncTaskRunsOnEachWakeUp) {
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    // No apply in this test: the signal alone must make the application's task do the work. The
    // second signal shows that the task goes on waiting after its first round.
    app->webview_sync_signal().notify();
    EXPECT_TRUE(eventually([&] { return shown(); }));
    app->window_flags().set_overlay(true);
    app->webview_sync_signal().notify();
    EXPECT_TRUE(eventually([&] { return !shown(); }));
}

TEST_F(StateChange, AChangedPagePolicyRefreshesTheShieldsOfEveryTabWebview) {
    // Swaps the fixture's logger for one at debug level over the same text, so the last check also
    // sees lines below "info".
    log::init("debug", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
    // Each refresh replaces the tab's rule list and its site scripts, other sites' dropped.
    auto refreshes = [&] { return engine->count(label(), "set_content_rules"); };
    app::publish_state(*app);  // the policy of the first state is in place already
    set_tab([](state::Tab& t) { t.url = "https://example.test/"; });
    apply();
    ASSERT_TRUE(shown());
    app::publish_state(*app);
    EXPECT_EQ(refreshes(), 0u) << "the policy did not change";

    // The lock is a temporary that ends with this statement, so it is no longer held when the
    // state is published.
    app::lock_state(*app)->settings["adBlockerEnabled"] = false;
    app::publish_state(*app);
    // The one tab webview is refreshed, without a failure to log.
    auto dropped = [&] {
        for (auto& c : engine->calls_of(label())) {
            if (c.op == "apply_site_scripts" && c.args["dropOtherHosts"] == true) return true;
        }
        return false;
    };
    // The refresh runs after the publication has returned, and its two calls are separate, so both
    // are awaited together.
    ASSERT_TRUE(eventually([&] { return refreshes() == 1 && dropped(); })) << log_text.str();
    engine->sync();
    // Counted again after a sync, to catch a second refresh from the same change.
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(log_text.str().find("shields refresh: "), std::string::npos) << log_text.str();
}
