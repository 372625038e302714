/*
 * Exercises the manager's record of tabs, workspaces, extensions, proxies and layout, and checks
 * after each step that the headless engine holds the same webviews. Tests create tabs through the
 * fixture, act on the manager, then look at both its listing and the engine's recorded calls. Some
 * engine work is posted without a reply, so engine->sync() has to come before such effects are
 * read. The tab and proxy maps sit behind one asynchronous lock, which a caller holds while it
 * creates a tab or adds a proxy. The last test checks a separate geometry function that needs no
 * manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "util/eventually.hpp"
#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using tarnix::test::ManagerFixture;

namespace {

struct Registry : ManagerFixture {
    // The shell page's own webview, so that focus hand-backs can be seen.
    void make_shell() {
        // The webview carries the label "main", the same as its window. Hence count("main", ...)
        // reads this webview's calls, while webview_labels("main") lists it beside the window's
        // tabs.
        platform::WebviewSpec spec;
        spec.label = "main";
        ASSERT_TRUE(run(platform::add_child_webview(main(), spec)));
    }
};

}  // namespace

TEST_F(Registry, AFreshManagerKnowsNothing) {
    EXPECT_FALSE(manager->is_tab_visible("t1"));
    EXPECT_FALSE(manager->has_fullscreen_tab());
    EXPECT_FALSE(manager->extension_enabled_state("ext"));
    EXPECT_FALSE(manager->extension_id_for_path("/data/extensions/a"));
    EXPECT_TRUE(run(manager->list_webview_tabs()).empty());
    auto l = manager->layout();
    EXPECT_EQ(l.split_orientation, 2u);
    EXPECT_DOUBLE_EQ(l.origin_x, 56);
    EXPECT_DOUBLE_EQ(l.origin_y, 44);
}

TEST_F(Registry, ExtensionFoldersAreMatchedAsPaths) {
    manager->record_extension_folder("/data/extensions/abc", "id-abc");
    // Both spellings reduce to the recorded path. The match is on the whole path, so neither the
    // shorter "ab" nor the child "abc/x" finds the extension.
    EXPECT_EQ(manager->extension_id_for_path("/data//extensions/./abc"), "id-abc");
    EXPECT_EQ(manager->extension_id_for_path("/data/extensions/abc/"), "id-abc");
    EXPECT_FALSE(manager->extension_id_for_path("/data/extensions/ab"));
    EXPECT_FALSE(manager->extension_id_for_path("/data/extensions/abc/x"));
    manager->record_extension_state("id-abc", false);
    EXPECT_EQ(manager->extension_enabled_state("id-abc"), false);
}

TEST_F(Registry, ListsAndClosesByTabAndByWorkspace) {
    make_shell();
    for (auto [tab, ws] : {std::pair{"a1", "wsA"}, {"a2", "wsA"}, {"b1", "wsB"}}) ASSERT_TRUE(create(request(tab, ws)));
    auto listed = run(manager->list_webview_tabs());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].first, "wsA");
    EXPECT_EQ(listed[1].first, "wsA");
    EXPECT_EQ(listed[2].first, "wsB");
    EXPECT_EQ(listed[0].second.label(), "tab-a1");

    // A tab without a webview: nothing happens, focus stays where it is.
    run(manager->close_tab_webview("nope"));
    // Without this wait, a hand-back still on its way would let the zero count pass wrongly.
    engine->sync();
    EXPECT_EQ(engine->count("main", "focus_if_idle"), 0u);

    bool stopped = false;
    // The manager and the flag are passed as parameters because those are copied into the
    // coroutine frame, whereas captures would stay in the closure object and depend on its
    // lifetime.
    run([](std::shared_ptr<WebviewManager> m, bool* stopped) -> asio::awaitable<void> {
        // The lock is released when this coroutine ends. Were it still held, the close below would
        // wait for it.
        auto maps = co_await m->lock_maps();
        LocalProxy proxy;
        proxy.port = 40000;
        proxy.stop = [stopped]() -> asio::awaitable<void> {
            *stopped = true;
            co_return;
        };
        maps->proxies.emplace("wsA", std::move(proxy));
    }(manager, &stopped));

    run(manager->close_workspace_webviews("wsA"));
    engine->sync();  // the focus hand-back is posted without a reply
    EXPECT_TRUE(stopped);
    EXPECT_EQ(engine->webview_labels("main"), (std::vector<std::string>{"main", "tab-b1"}));
    // One hand-back for each of a1 and a2; closing "nope" added none.
    EXPECT_EQ(engine->count("main", "focus_if_idle"), 2u);
    for (auto label : {"tab-a1", "tab-a2"}) {
        auto ops = ops_of(label);
        // back() on an empty vector is undefined, hence the fatal assertion first.
        ASSERT_GE(ops.size(), 1u);
        EXPECT_EQ(ops.back(), "set_visible") << label << ": hidden before it is closed";
    }
    auto left = run(manager->list_webview_tabs());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, "wsB");

    // A workspace with only a local proxy still has it stopped.
    bool b_stopped = false;
    run([](std::shared_ptr<WebviewManager> m, bool* stopped) -> asio::awaitable<void> {
        auto maps = co_await m->lock_maps();
        LocalProxy proxy;
        proxy.stop = [stopped]() -> asio::awaitable<void> {
            *stopped = true;
            co_return;
        };
        maps->proxies.emplace("wsC", std::move(proxy));
    }(manager, &b_stopped));
    // There is no tab in wsC, so the proxy must be found by workspace and not by way of a closed
    // tab.
    run(manager->close_workspace_webviews("wsC"));
    EXPECT_TRUE(b_stopped);
}

TEST_F(Registry, AFailedCloseIsLoggedAndTheTabForgottenAllTheSame) {
    ASSERT_TRUE(create(request("t1")));
    // The engine refuses one close. The caller gets no error back, so the log line is the only
    // trace of it, and the manager drops its entry even though the engine's close failed.
    engine->fail_next("close_webview", 1, "still busy");
    run(manager->close_tab_webview("t1"));
    EXPECT_FALSE(run(manager->tab_webview("t1")));
    auto lines = log_lines("closing a tab failed: still busy");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" WARN "), std::string::npos);
}

TEST_F(Registry, OperationsOnAClosedTabSayTheTabWasClosed) {
    ASSERT_TRUE(create(request("t1")));
    // The handle is fetched before the close and outlives it. Operations through such a stale
    // handle must return an error result.
    auto handle = *run(manager->tab_webview("t1"));
    run(manager->close_tab_webview("t1"));
    auto muted = run(platform::set_webview_muted(handle, true));
    ASSERT_FALSE(muted);
    EXPECT_EQ(muted.error().display(), "the tab was closed");
    auto script = run(platform::execute_script(handle, "1"));
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().display(), "the tab was closed");
    EXPECT_FALSE(run(manager->browser_window_id("t1")));
}

TEST_F(Registry, BrowserWindowIdReadsOnlyAnInteger) {
    ASSERT_TRUE(create(request("t1")));
    // The id must be a JSON integer that fits a signed 64-bit value. 9223372036854775807 is the
    // largest accepted, and one more gives no id instead of wrapping to a negative number. The
    // string "7" and the fraction 1.5 are not converted, and a failed call also gives no id.
    struct Case {
        Result<std::string> answer;
        std::optional<std::int64_t> id;
    } cases[] = {
        {std::string(R"({"windowId":7,"bounds":{}})"), 7},
        {std::string(R"({"windowId":-3})"), -3},
        {std::string(R"({"windowId":9223372036854775807})"), INT64_MAX},
        {std::string(R"({"windowId":9223372036854775808})"), std::nullopt},
        {std::string(R"({"windowId":1.5})"), std::nullopt},
        {std::string(R"({"windowId":"7"})"), std::nullopt},
        {std::string(R"({"bounds":{}})"), std::nullopt},
        {std::string("[1]"), std::nullopt},
        {std::string("not json"), std::nullopt},
        {std::unexpected(AppError::webview("no browser")), std::nullopt},
    };
    for (auto& c : cases) {
        engine->answer_cdp("Browser.getWindowForTarget", c.answer);
        EXPECT_EQ(run(manager->browser_window_id("t1")), c.id) << (c.answer ? *c.answer : c.answer.error().display());
    }
    EXPECT_FALSE(run(manager->browser_window_id("no-such-tab")));
}

TEST_F(Registry, FullScreenOnlyForAVisibleTabAndDestroyingItLeaves) {
    make_shell();
    ASSERT_TRUE(create(request("t1")));
    ASSERT_TRUE(create(request("t2")));
    // Full screen is granted by looking at these ids, so they must be set before the calls below;
    // t3 is left out on purpose.
    manager->update_layout([](ContentLayout& l) { l.visible_tab_ids = {"t1", "t2"}; });

    ASSERT_TRUE(run(manager->set_tab_fullscreen("t3", true)));  // not visible: nothing
    EXPECT_FALSE(manager->has_fullscreen_tab());
    EXPECT_EQ(engine->count("main", "set_fullscreen"), 0u);

    // The tab's area changes from the layout's usual origin to 0,0 and 1280 by 820. t1 is hidden,
    // yet is given no placement.
    ASSERT_TRUE(run(manager->set_tab_fullscreen("t2", true)));
    engine->sync();
    EXPECT_TRUE(manager->has_fullscreen_tab());
    EXPECT_TRUE(engine->is_fullscreen("main"));
    EXPECT_FALSE(engine->view("tab-t1")->visible);
    EXPECT_TRUE(engine->view("tab-t2")->visible);
    // Laid out over the whole window; the other tab keeps its place.
    EXPECT_EQ(engine->view("tab-t2")->placement, (platform::ContentPlacement{0, 0, 1280, 820, {}}));
    EXPECT_FALSE(engine->view("tab-t1")->placement);

    // Closing the full-screen tab must also take the window out of full screen and remove the tab
    // from the visible ids, while t1 stays listed as visible.
    run(manager->close_tab_webview("t2"));
    engine->sync();
    EXPECT_FALSE(manager->has_fullscreen_tab());
    EXPECT_FALSE(engine->is_fullscreen("main"));
    EXPECT_FALSE(manager->is_tab_visible("t2"));
    EXPECT_TRUE(manager->is_tab_visible("t1"));

    // A visible tab without a webview leaves the visible ids without touching focus.
    manager->update_layout([](ContentLayout& l) { l.visible_tab_ids.push_back("ghost"); });
    // The earlier closes have already raised this count, so the check compares before and after
    // instead of expecting zero.
    auto focus_before = engine->count("main", "focus_if_idle");
    run(manager->close_tab_webview("ghost"));
    engine->sync();
    EXPECT_FALSE(manager->is_tab_visible("ghost"));
    EXPECT_EQ(engine->count("main", "focus_if_idle"), focus_before);
}

// Creation holds the maps' lock across its retries: lookups, listings and closes wait
// behind it and then see its outcome; many callers at once leave the map and the
// engine agreeing.
TEST_F(Registry, ConcurrentCallersQueueBehindTheMapsLock) {
    manager->set_retry_delay(std::chrono::milliseconds(20));
    // Five refusals with a short delay between tries keep the creation, and with it the lock, busy
    // long enough for the other callers to queue. The creation still succeeds in the end.
    engine->refuse_creations(5, "busy");
    // co_spawn receives the lambda itself, so it keeps the closure, and with it m and r, for as
    // long as the coroutine runs.
    auto creating = asio::co_spawn(pool.executor(), [m = manager, r = request("slow")]() -> asio::awaitable<bool> {
        auto maps = co_await m->lock_maps();
        auto made = co_await m->create_tab_webview(maps, r);
        co_return made.has_value();
    }, asio::use_future);
    // The creator holds the lock once the engine has refused it the first time.
    ASSERT_TRUE(test::eventually([&] {
        engine->sync();
        return engine->count("main", "add_child_webview") >= 1;
    }));
    auto looked_up = asio::co_spawn(pool.executor(), manager->tab_webview("slow"), asio::use_future);
    auto listed = asio::co_spawn(pool.executor(), manager->list_webview_tabs(), asio::use_future);
    EXPECT_TRUE(test::wait_for(std::move(creating)));
    // A lookup that did not wait would find no entry yet and come back empty.
    EXPECT_TRUE(test::wait_for(std::move(looked_up)).has_value()) << "the lookup waited for the creation";
    EXPECT_EQ(test::wait_for(std::move(listed)).size(), 1u);

    // Four threads of their own let the calls below really overlap.
    util::WorkerPool busy(4);
    std::vector<std::future<void>> all;
    // The index picks tab, workspace and action. 0 creates c0 in ws0, 8 closes c0, and 16 may
    // create c0 again, this time in ws1. 4 closes all of ws1. 14 meets both conditions, and the
    // first branch wins, so it closes the single tab c6.
    for (int i = 0; i < 24; ++i) {
        auto tab = "c" + std::to_string(i % 8);
        auto ws = "ws" + std::to_string(i % 3);
        all.push_back(asio::co_spawn(busy.executor(), [this, i, tab, ws]() -> asio::awaitable<void> {
            if (i % 3 == 2) {
                co_await manager->close_tab_webview(tab);
            } else if (i % 5 == 4) {
                co_await manager->close_workspace_webviews(ws);
            } else {
                auto maps = co_await manager->lock_maps();
                // The test for an existing tab and the creation share one hold of the lock. If it
                // were released in between, two callers could both find the id free. The result is
                // dropped because only the final agreement counts.
                if (!maps->tabs.contains(tab)) (void)co_await manager->create_tab_webview(maps, request(tab, ws));
            }
            (void)co_await manager->list_webview_tabs();
        }, asio::use_future));
    }
    // The coroutines use this fixture, so all of them must finish before the comparison and before
    // the test ends.
    for (auto& f : all) test::wait_for(std::move(f));
    engine->sync();
    std::set<std::string> registered, built;
    for (auto& [ws, view] : run(manager->list_webview_tabs())) registered.insert(view.label());
    for (auto& label : engine->webview_labels("main")) built.insert(label);
    // This test makes no shell webview, so the engine's list should hold nothing but tabs. Which
    // tabs survive depends on timing; that both sides name the same ones does not.
    EXPECT_EQ(registered, built);
}

TEST(PaneClipHoles, KeepsOverlappingHolesFullSizeInPaneCoordinates) {
    std::vector<state::ContentRect> holes = {
        {100, 10, 50, 20, 4, true},  // inside
        {0, 0, 40, 10},              // right edge on the pane's left edge: out
        {39.5, 0, 1, 10},            // overlaps by half a pixel: in, full size
        {300, 0, 10, 10},            // outside
        {60, 200, 10, 5},            // bottom edge below the pane: out
    };
    // The pane spans x 40 to 240 and y 0 to 100. A kept hole is moved by the pane's origin, not
    // trimmed: 100 - 40 gives 60, and 39.5 - 40 gives -0.5 with the width still 1.
    auto got = tarnix::webview_manager::pane_clip_holes(holes, 40, 0, 200, 100);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].x, 60);
    EXPECT_DOUBLE_EQ(got[0].y, 10);
    EXPECT_DOUBLE_EQ(got[0].width, 50);
    EXPECT_DOUBLE_EQ(got[0].radius, 4);
    EXPECT_TRUE(got[0].sliding);
    EXPECT_DOUBLE_EQ(got[1].x, -0.5);
    EXPECT_DOUBLE_EQ(got[1].width, 1);
    EXPECT_TRUE(tarnix::webview_manager::pane_clip_holes(std::vector<state::ContentRect>{}, 0, 0, 10, 10).empty());
}
