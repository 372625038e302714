#include <gtest/gtest.h>

#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using tarnix::test::ManagerFixture;

namespace {

struct VisibleTabs : ManagerFixture {
    Result<void> sync(std::vector<TabWebviewRequest> requests, SplitSettings split = kSinglePane, bool focus = false,
                      std::size_t focus_index = 0) {
        auto r = run(manager->sync_visible_tabs(std::move(requests), split, focus, focus_index));
        engine->sync();  // showing, hiding and focus are posted without a reply
        return r;
    }

    bool shown(const std::string& label) {
        auto v = engine->view(label);
        return v && v->visible;
    }

    std::size_t builds(const std::string& label) {
        std::size_t n = 0;
        for (auto& c : engine->calls_of("main")) n += c.op == "add_child_webview" && c.args["label"] == label;
        return n;
    }

    // A running local proxy of the workspace; `stopped` is set when it is stopped.
    void add_local_proxy(const std::string& workspace_id, WebviewParams params, bool* stopped) {
        run([](std::shared_ptr<WebviewManager> m, std::string ws, WebviewParams params,
               bool* stopped) -> asio::awaitable<void> {
            auto maps = co_await m->lock_maps();
            LocalProxy proxy;
            proxy.params = std::move(params);
            proxy.stop = [stopped]() -> asio::awaitable<void> {
                *stopped = true;
                co_return;
            };
            maps->proxies.emplace(std::move(ws), std::move(proxy));
        }(manager, workspace_id, std::move(params), stopped));
    }
};

}  // namespace

TEST_F(VisibleTabs, ShowsOnlyTheRequestedTabAndBuildsEachWebviewOnce) {
    ASSERT_TRUE(sync({request("a1")}));
    EXPECT_TRUE(shown("tab-a1"));
    ASSERT_TRUE(sync({request("a2")}));
    EXPECT_TRUE(shown("tab-a2"));
    EXPECT_FALSE(shown("tab-a1"));
    ASSERT_TRUE(engine->view("tab-a1")) << "hidden, not closed";

    // Back to the first: shown again, nothing built.
    ASSERT_TRUE(sync({request("a1")}));
    EXPECT_TRUE(shown("tab-a1"));
    EXPECT_FALSE(shown("tab-a2"));
    EXPECT_EQ(builds("tab-a1"), 1u);
    EXPECT_EQ(manager->layout().visible_tab_ids, (std::vector<std::string>{"a1"}));

    // No requests: everything hidden.
    ASSERT_TRUE(sync({}));
    EXPECT_FALSE(shown("tab-a1"));
    EXPECT_FALSE(shown("tab-a2"));
    EXPECT_TRUE(manager->layout().visible_tab_ids.empty());
}

TEST_F(VisibleTabs, RecordsTheSplitOnlyForTwoVisibleTabsInPaneOrder) {
    const SplitSettings stacked{1, 0.3};
    struct Case {
        std::vector<std::pair<std::string, std::string>> requests;  // (tab, workspace); ".." cannot be created
        std::vector<std::string> visible;
        SplitSettings recorded;
    } cases[] = {
        {{{"z", "ws1"}, {"a", "ws1"}}, {"z", "a"}, stacked},
        {{{"z", "ws1"}}, {"z"}, kSinglePane},
        {{{"z", "ws1"}, {"c", ".."}}, {"z"}, kSinglePane},  // the partner failed: one pane
    };
    for (auto& c : cases) {
        std::vector<TabWebviewRequest> requests;
        for (auto& [tab, ws] : c.requests) requests.push_back(request(tab, ws));
        (void)sync(requests, stacked);
        auto l = manager->layout();
        EXPECT_EQ(l.visible_tab_ids, c.visible) << c.requests.size();
        EXPECT_EQ((SplitSettings{l.split_orientation, l.split_ratio}), c.recorded) << c.requests.size();
        for (auto& id : c.visible) EXPECT_TRUE(shown("tab-" + id)) << id;
    }
}

TEST_F(VisibleTabs, ChangedSettingsCloseTheWorkspaceAndRebuildOnlyTheVisibleTabs) {
    ASSERT_TRUE(sync({request("t1"), request("t2")}));
    ASSERT_TRUE(sync({request("u1", "ws2")}));
    bool ws1_proxy_stopped = false, ws3_proxy_stopped = false, ws4_proxy_stopped = false;
    add_local_proxy("ws1", {}, &ws1_proxy_stopped);
    WebviewParams tokyo;
    tokyo.timezone = "Asia/Tokyo";
    add_local_proxy("ws3", {}, &ws3_proxy_stopped);     // started with other settings
    add_local_proxy("ws4", tokyo, &ws4_proxy_stopped);  // started with the same ones

    auto t1 = request("t1");
    t1.params = tokyo;
    ASSERT_TRUE(sync({t1}));
    EXPECT_TRUE(ws1_proxy_stopped);
    EXPECT_FALSE(engine->view("tab-t2")) << "the workspace's hidden webview is closed too";
    EXPECT_FALSE(run(manager->tab_webview("t2")));
    EXPECT_EQ(builds("tab-t1"), 2u);
    EXPECT_EQ(builds("tab-t2"), 1u) << "only the visible tab is built again";
    EXPECT_EQ(engine->view("tab-t1")->spec.timezone, "Asia/Tokyo");
    EXPECT_TRUE(shown("tab-t1"));
    EXPECT_TRUE(engine->view("tab-u1")) << "another workspace keeps its webviews";

    // The same settings again: nothing closes.
    ASSERT_TRUE(sync({t1}));
    EXPECT_EQ(builds("tab-t1"), 2u);

    // A local proxy alone decides too.
    auto v3 = request("v3", "ws3");
    v3.params = tokyo;
    auto v4 = request("v4", "ws4");
    v4.params = tokyo;
    ASSERT_TRUE(sync({v3, v4}));
    EXPECT_TRUE(ws3_proxy_stopped);
    EXPECT_FALSE(ws4_proxy_stopped);
}

TEST_F(VisibleTabs, AFailedCreationDoesNotStopTheOthersAndTheFirstErrorIsTheResult) {
    engine->refuse_creations(24, "profile in use");
    auto r = sync({request("bad1"), request("good", "ws2"), request("bad2", "..")});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "This profile could not be opened: profile in use");
    EXPECT_TRUE(shown("tab-good"));
    EXPECT_EQ(manager->layout().visible_tab_ids, (std::vector<std::string>{"good"}));
    EXPECT_FALSE(run(manager->tab_webview("bad1")));
}

TEST_F(VisibleTabs, ARefusedAddressIsShownOnTheNextRunWithoutBeingBuiltAgain) {
    auto r = sync({request("t1", "ws1", "about:config")});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Empty address");
    EXPECT_FALSE(shown("tab-t1"));
    ASSERT_TRUE(sync({request("t1", "ws1", "about:config")}));
    EXPECT_TRUE(shown("tab-t1"));
    EXPECT_EQ(builds("tab-t1"), 1u);
    EXPECT_EQ(engine->view("tab-t1")->url, "about:blank");
}

TEST_F(VisibleTabs, FocusGoesToTheTabAtTheIndexOrElseTheFirst) {
    platform::WebviewSpec shell;
    shell.label = "main";
    ASSERT_TRUE(run(platform::add_child_webview(main(), shell)));
    struct Case {
        bool focus;
        std::size_t index;
        const char* focused;  // none: no tab takes the keyboard
    } cases[] = {
        {true, 0, "tab-p1"},
        {true, 1, "tab-p2"},
        {true, 7, "tab-p1"},
        {false, 1, nullptr},
    };
    for (auto& c : cases) {
        std::size_t p1 = engine->count("tab-p1", "focus"), p2 = engine->count("tab-p2", "focus");
        std::size_t idle = engine->count("main", "focus_if_idle");
        ASSERT_TRUE(sync({request("p1"), request("p2")}, {0, 0.5}, c.focus, c.index));
        std::size_t p1_now = engine->count("tab-p1", "focus"), p2_now = engine->count("tab-p2", "focus");
        EXPECT_EQ(p1_now - p1, c.focused && std::string(c.focused) == "tab-p1" ? 1u : 0u) << c.index;
        EXPECT_EQ(p2_now - p2, c.focused && std::string(c.focused) == "tab-p2" ? 1u : 0u) << c.index;
        EXPECT_EQ(engine->count("main", "focus_if_idle") - idle, 1u) << "the shell page is offered the keyboard";
    }
}

TEST_F(VisibleTabs, AFullScreenTabThatIsNoLongerShownLeavesFullScreen) {
    ASSERT_TRUE(sync({request("t1")}));
    ASSERT_TRUE(run(manager->set_tab_fullscreen("t1", true)));
    engine->sync();
    ASSERT_TRUE(engine->is_fullscreen("main"));
    ASSERT_TRUE(sync({request("t1")}));
    EXPECT_TRUE(engine->is_fullscreen("main")) << "still shown: stays";
    ASSERT_TRUE(sync({request("t2")}));
    EXPECT_FALSE(engine->is_fullscreen("main"));
    EXPECT_FALSE(manager->has_fullscreen_tab());
}

TEST_F(VisibleTabs, LaysOutTheRecordedPanesAndAFailedLayoutShowsNothing) {
    ASSERT_TRUE(sync({request("t1"), request("t2")}, {0, 0.5}));
    // 1280 x 820 less the origin (56, 44): two panes of 609 with the gap between.
    EXPECT_EQ(engine->view("tab-t1")->placement, (platform::ContentPlacement{56, 44, 609, 776, {}}));
    EXPECT_EQ(engine->view("tab-t2")->placement, (platform::ContentPlacement{671, 44, 609, 776, {}}));
    ASSERT_TRUE(sync({request("t1")}));
    EXPECT_EQ(engine->view("tab-t1")->placement, (platform::ContentPlacement{56, 44, 1224, 776, {}}));

    engine->fail_window_size("main", "no surface");
    auto r = sync({request("t2")});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "no surface");
    EXPECT_FALSE(shown("tab-t2"));
    EXPECT_TRUE(shown("tab-t1")) << "nothing was hidden either";
}
