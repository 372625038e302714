/*
 * Calls the tab commands by name, as the shell page would, and compares the places they act on:
 * the stored state, the published tb:state events and the webviews of a headless engine. Tests
 * write a tab list straight into the state, run a command through ok or error, and read back
 * copies of the workspace. A tab written this way has no webview until a command shows it, so
 * tests that need one run switchTab first. Effects that may finish after the answer are polled
 * with eventually.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/commands/tab_commands.hpp"
#include "app_fixture.hpp"
#include "state/state_ops.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Tab commands on a real application, called the way the shell page calls them.
struct TabCommands : ::testing::Test, test::AppFixture {
    // Read once, after the application base is built. It stays valid through a test because tabs()
    // replaces the tabs of this workspace and not the workspace itself.
    std::string ws = app::snapshot_state(*app).workspaces.at(0).id;

    // Replaces the workspace's tabs: (id, url) in list order; `active` is active and focused.
    void tabs(std::vector<std::pair<std::string, std::string>> list, const std::string& active) {
        // The lock is held to the end of the method, so no command can see the list half replaced.
        auto s = app::lock_state(*app);
        state::Workspace& w = s->workspaces.at(0);
        w.tabs.clear();
        for (auto& [id, url] : list) {
            state::Tab t;
            t.id = id;
            t.workspace_id = ws;
            t.url = url;
            w.tabs.push_back(t);
        }
        w.active_tab_id = active;
        w.focused_tab_id = active;
        // Drops a split left by an earlier list, which could otherwise name a tab that is gone.
        // Groups are not touched; a test that uses them sets them itself.
        w.split_tab_id.reset();
    }
    // A copy taken under the state's own access function, so a test can keep one from before a
    // command and compare it with one from after.
    state::Workspace workspace() { return app::snapshot_state(*app).workspaces.at(0); }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        // The copy returned by workspace() lives for the whole loop, because the range is a member
        // of that temporary.
        for (auto& t : workspace().tabs) ids.push_back(t.id);
        return ids;
    }
    // The id must exist, as the result of the search is dereferenced unchecked. The copy is named
    // because the search returns a pointer into it; the tab is then copied out before it goes.
    state::Tab tab(const std::string& id) {
        auto w = workspace();
        return *state::find_tab(w, id);
    }
    // Syncs first, so that showing and hiding already asked for has taken effect. A tab without a
    // webview counts as not shown. Webviews are labelled with the tab id behind "tab-".
    bool shown(const std::string& id) {
        engine->sync();
        auto v = engine->view("tab-" + id);
        return v && v->visible;
    }
    // Pairs of workspace id and address, the oldest first.
    std::deque<std::pair<std::string, std::string>> closed() { return app->closed_tabs().entries(); }
};

}  // namespace

TEST_F(TabCommands, CreateTabReadsItsOptions) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}}, "a");
    // One createTab call: the options sent, the address the new tab must have, and whether it must
    // become the active one.
    struct Row {
        const char* name;
        json options;
        std::string url;
        bool active;
    } rows[] = {
        {"blank address: the home page", {{"url", "   "}}, "about:tbrowser", true},
        {"no address: the home page", json::object(), "about:tbrowser", true},
        {"typed address", {{"url", "example.test/a"}}, "https://example.test/a", true},
        {"deleted workspace: the active one", {{"workspaceId", "ws_gone"}, {"url", "https://c.test/"}},
         "https://c.test/", true},
        {"activate 0 still activates", {{"activate", 0}}, "about:tbrowser", true},
        {"activate \"false\" still activates", {{"activate", "false"}}, "about:tbrowser", true},
        {"only false leaves the active tab", {{"activate", false}, {"url", "https://d.test/"}}, "https://d.test/",
         false},
    };
    // The rows build on each other: the list grows by one tab a row, so each row is compared with
    // a copy taken just before its call.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto before = workspace();
        auto states = events("tb:state").size();
        json id = ok("createTab", {row.options});
        ASSERT_TRUE(id.is_string());
        auto after = workspace();
        ASSERT_EQ(after.tabs.size(), before.tabs.size() + 1);
        EXPECT_EQ(after.tabs.back().id, id) << "appended";
        EXPECT_EQ(after.tabs.back().url, row.url);
        // For the row with activate false, the expected tab is the one the row before it made
        // active, not "a".
        EXPECT_EQ(after.active_tab_id, row.active ? id.get<std::string>() : *before.active_tab_id);
        // At least one publication is asked for, not exactly one, so further ones during creation
        // do not fail the row.
        EXPECT_GE(events("tb:state").size(), states + 1);
    }

    // An active web tab is shown at once; the one it replaced is hidden.
    ASSERT_TRUE(ok("switchTab", {ws, "a"}).is_null());
    // Makes sure "a" really is on screen, or the check below that it was hidden would prove
    // nothing.
    ASSERT_TRUE(shown("a"));
    // The answer is the id of a tab, and that tab takes the place of "a" in the same window.
    json id = ok("openNewWindow", {{{"url", "https://e.test/"}}});
    EXPECT_TRUE(shown(id.get<std::string>()));
    EXPECT_EQ(engine->view("tab-" + id.get<std::string>())->url, "https://e.test/");
    EXPECT_FALSE(shown("a"));

    // The lock belongs to a temporary and is released at the end of this statement, so the command
    // below can take it. With no workspace left there is also no active one to fall back on.
    app::lock_state(*app)->workspaces.clear();
    EXPECT_EQ(error("createTab", {json::object()}), "Workspace not found");
}

TEST_F(TabCommands, SwitchTabShowsTheTabOrNamesWhatIsMissing) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}}, "a");
    ASSERT_TRUE(ok("switchTab", {ws, "a"}).is_null());
    EXPECT_TRUE(shown("a"));
    ASSERT_TRUE(ok("switchTab", {ws, "b"}).is_null());
    EXPECT_TRUE(shown("b"));
    // Only one of the two is on screen without a split, so showing "b" has to hide "a".
    EXPECT_FALSE(shown("a"));
    EXPECT_EQ(workspace().active_tab_id, "b");
    // The last publication already carries the new active tab, so the page need not ask for it.
    EXPECT_EQ(events("tb:state").back()["workspaces"][0]["activeTabId"], "b");

    // The workspace is looked up before the tab, so an unknown workspace is named even though the
    // tab id exists elsewhere.
    EXPECT_EQ(error("switchTab", {"ws_nope", "a"}), "Workspace not found");
    EXPECT_EQ(error("switchTab", {ws, "nope"}), "Tab not found");
}

TEST_F(TabCommands, ClosingTheOnlyTabLeavesANewTabAtTheHomePage) {
    tabs({{"a", "https://a.test/"}}, "a");
    ASSERT_TRUE(ok("closeTab", {ws, "a"}).is_null());
    auto w = workspace();
    ASSERT_EQ(w.tabs.size(), 1u);
    // The workspace is never left without a tab: a fresh one with its own id replaces the closed
    // one and becomes active.
    EXPECT_NE(w.tabs[0].id, "a");
    EXPECT_EQ(w.tabs[0].url, "about:tbrowser");
    EXPECT_EQ(w.active_tab_id, w.tabs[0].id);

    // Nothing to close is no error and changes nothing, but is published all the same.
    auto states = events("tb:state").size();
    EXPECT_TRUE(ok("closeTab", {ws, "gone"}).is_null());
    EXPECT_TRUE(ok("closeTab", {"ws_nope", "a"}).is_null());
    // Compares the whole workspace, so a change to any compared part of it would show, not just to
    // the tab list.
    EXPECT_EQ(workspace(), w);
    EXPECT_EQ(events("tb:state").size(), states + 2);
}

TEST_F(TabCommands, TheClosedTabMemoryKeepsTheLast25WebPages) {
    std::vector<std::pair<std::string, std::string>> list{{"home", "about:tbrowser"}, {"blank", "about:blank"}};
    // Thirty web tabs with numbered addresses, s0 to s29, so the test can tell which entries were
    // dropped.
    for (int i = 0; i < 30; ++i) list.emplace_back("t" + std::to_string(i), "https://s" + std::to_string(i) + ".test/");
    // "home" is active, so closing the web tabs never has to choose another tab to show.
    tabs(list, "home");
    for (int i = 0; i < 30; ++i) ok("closeTab", {ws, "t" + std::to_string(i)});
    // The two shell-drawn pages are closed last. Had they been remembered, they would stand at the
    // back and push out two more web pages.
    ok("closeTab", {ws, "blank"});
    ok("closeTab", {ws, "home"});
    auto memory = closed();
    ASSERT_EQ(memory.size(), 25u);
    // 30 pages were closed and 25 are kept, so the oldest 5, s0 to s4, are gone and s5 is at the
    // front.
    EXPECT_EQ(memory.front(), std::make_pair(ws, std::string("https://s5.test/")));
    EXPECT_EQ(memory.back(), std::make_pair(ws, std::string("https://s29.test/")));
}

TEST_F(TabCommands, ClosingTheShownTabShowsItsNeighbourAndClosesItsWebview) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}, {"c", "https://c.test/"}}, "b");
    ok("switchTab", {ws, "b"});
    ASSERT_TRUE(shown("b"));
    ok("closeTab", {ws, "b"});
    // "b" stood at index 1 of a, b, c; after the removal "c" has that index and becomes active.
    EXPECT_EQ(workspace().active_tab_id, "c") << "the follower takes its place";
    EXPECT_TRUE(shown("c"));
    // Polled, because the webview may still be closing when the command answers.
    EXPECT_TRUE(eventually([&] { return !engine->view("tab-b"); }));

    // The last tab hands over to the one before it; a shell-drawn page closes the
    // webview behind it only once that page is up.
    tabs({{"home", "about:tbrowser"}, {"c", "https://c.test/"}}, "c");
    // "c" still has the webview it got above, since tabs() changes the state and leaves the engine
    // alone. That webview is the one that must go.
    ok("closeTab", {ws, "c"});
    EXPECT_EQ(workspace().active_tab_id, "home");
    EXPECT_TRUE(eventually([&] { return !engine->view("tab-c"); }));
}

TEST_F(TabCommands, ReopenClosedTabPrefersTheWorkspacesOwnEntryThenTheNewest) {
    EXPECT_TRUE(ok("reopenClosedTab", {ws}).is_null()) << "nothing was closed";
    tabs({{"home", "about:tbrowser"}}, "home");
    // Fills the memory directly, so that the order and the owning workspaces are known: own is the
    // oldest of the three entries.
    app->closed_tabs().remember(ws, "https://own.test/");
    app->closed_tabs().remember("ws_other", "https://o1.test/");
    app->closed_tabs().remember("ws_other", "https://o2.test/");
    // The own entry wins although two newer ones from the other workspace stand behind it.
    json own = ok("reopenClosedTab", {ws});
    EXPECT_EQ(tab(own.get<std::string>()).url, "https://own.test/");
    EXPECT_EQ(workspace().active_tab_id, own);

    // No entry of its own: the newest of another workspace, opened in the one asked for.
    json other = ok("reopenClosedTab", {ws});
    EXPECT_EQ(tab(other.get<std::string>()).url, "https://o2.test/");
    EXPECT_EQ(order().back(), other);
    // A reopened entry leaves the memory. own and o2 were used, so only o1 remains.
    EXPECT_EQ(closed(), (std::deque<std::pair<std::string, std::string>>{{"ws_other", "https://o1.test/"}}));

    // Reopening a closed tab brings its page back.
    ok("closeTab", {ws, other});
    // Null in place of the workspace id is accepted; of the two entries, o1 and o2, the one closed
    // last comes back.
    json again = ok("reopenClosedTab", {nullptr});
    EXPECT_EQ(tab(again.get<std::string>()).url, "https://o2.test/");
}

TEST_F(TabCommands, MoveTabPlacesAndGroupsWithinTheWorkspace) {
    // One moveTab call on the list a, b, c, d with only "a" in group g1, then the order and the
    // group expected of the moved tab. An empty group means that the tab is in none.
    struct Row {
        const char* name;
        const char* tab;
        json placement;
        std::vector<std::string> order;
        std::optional<std::string> group;  // of the moved tab
    } rows[] = {
        {"before another tab", "a", {{"beforeTabId", "d"}}, {"b", "c", "a", "d"}, "g1"},
        {"after another tab", "a", {{"afterTabId", "d"}}, {"b", "c", "d", "a"}, "g1"},
        {"before wins over after", "d", {{"beforeTabId", "b"}, {"afterTabId", "a"}}, {"a", "d", "b", "c"}, {}},
        {"before itself: no move", "b", {{"beforeTabId", "b"}}, {"a", "b", "c", "d"}, {}},
        {"target not in the list: no move", "b", {{"afterTabId", "zz"}}, {"a", "b", "c", "d"}, {}},
        {"target not text: no move", "b", {{"afterTabId", 3}}, {"a", "b", "c", "d"}, {}},
        {"group of no group: kept", "a", {{"groupId", "nope"}}, {"a", "b", "c", "d"}, "g1"},
        {"empty group: out of it", "a", {{"groupId", ""}}, {"a", "b", "c", "d"}, {}},
        {"null group: out of it", "a", {{"groupId", nullptr}}, {"a", "b", "c", "d"}, {}},
        {"into a group and moved", "c", {{"groupId", "g1"}, {"beforeTabId", "a"}}, {"c", "a", "b", "d"}, "g1"},
        {"no object: nothing", "a", "before", {"a", "b", "c", "d"}, "g1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row from the same list, so the rows do not depend on their order.
        tabs({{"a", "about:tbrowser"}, {"b", "about:tbrowser"}, {"c", "about:tbrowser"}, {"d", "about:tbrowser"}},
             "a");
        {
            // The lock sits in a block of its own, so that it is released before the commands and
            // snapshots below need the state.
            auto s = app::lock_state(*app);
            auto& w = s->workspaces.at(0);
            w.groups = {state::TabGroup{"g1", ws, "Group", "#7c5cff", false}};
            w.tabs[0].group_id = "g1";
        }
        // Counted after the list is set up, so only the publication of the move itself is
        // measured.
        auto states = events("tb:state").size();
        EXPECT_TRUE(ok("moveTab", {ws, row.tab, row.placement}).is_null());
        // For "a" placed after "d", the tab is taken out first, leaving b, c, d, and then put
        // behind "d": b, c, d, a.
        EXPECT_EQ(order(), row.order);
        EXPECT_EQ(tab(row.tab).group_id, row.group);
        // Exactly one publication for each row, also where nothing moved and where placement and
        // group change together.
        EXPECT_EQ(events("tb:state").size(), states + 1);
    }
    // An unknown tab is answered like a move that changes nothing, while an unknown workspace is
    // an error.
    EXPECT_TRUE(ok("moveTab", {ws, "zz", {{"beforeTabId", "a"}}}).is_null());
    EXPECT_EQ(error("moveTab", {"ws_nope", "a", {{"beforeTabId", "b"}}}), "Workspace not found");
}

TEST_F(TabCommands, PinningMovesTheTabBehindTheLastPinnedOne) {
    tabs({{"a", "about:tbrowser"}, {"b", "about:tbrowser"}, {"c", "about:tbrowser"}, {"d", "about:tbrowser"}}, "a");
    // "a" is the one pinned tab, so the place behind the last pinned one is index 1.
    app::lock_state(*app)->workspaces.at(0).tabs[0].pinned = true;
    auto states = events("tb:state").size();
    ASSERT_TRUE(ok("pinTab", {ws, "c", true}).is_null());
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "c", "b", "d"}));
    auto published = events("tb:state");
    // The pin takes two steps, each published: first "c" gets its flag while still at index 2,
    // then it moves to index 1.
    ASSERT_EQ(published.size(), states + 2) << "the flag, then the order";
    // The count taken before the call is also the index of the first event the call published.
    EXPECT_EQ(published[states]["workspaces"][0]["tabs"][2]["id"], "c");
    EXPECT_EQ(published[states]["workspaces"][0]["tabs"][2]["pinned"], true);
    EXPECT_EQ(published[states + 1]["workspaces"][0]["tabs"][1]["id"], "c");

    // Unpinning keeps the place; the order is only sorted pinned first.
    ok("pinTab", {ws, "a", false});
    // Only "c" is pinned now, so it comes first; the others keep their order among themselves: a,
    // b, d.
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "a", "b", "d"}));

    states = events("tb:state").size();
    EXPECT_EQ(error("pinTab", {ws, "zz", true}), "Tab not found");
    // Unlike switchTab, pinTab gives the same answer for an unknown workspace as for an unknown
    // tab.
    EXPECT_EQ(error("pinTab", {"ws_nope", "a", true}), "Tab not found");
    EXPECT_EQ(events("tb:state").size(), states + 2) << "published all the same";
}

TEST_F(TabCommands, ViewSourceOnlyForWebPages) {
    // The address of the current tab, and whether viewSource opens a tab for it.
    struct Row {
        const char* url;
        bool opens;
    } rows[] = {{"about:tbrowser", false}, {"file:///home/u/a.html", false}, {"tarnix://settings", false},
                {"https://a.test/p?q=1", true}, {"http://b.test/", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        // "next" stands behind the current tab so that the test can tell an insertion right after
        // it from one at the end of the list.
        tabs({{"cur", row.url}, {"next", "about:tbrowser"}}, "cur");
        // Takes no arguments: the command works on the current tab, which tabs() has made active
        // and focused.
        json answer = ok("viewSource", json::array());
        if (!row.opens) {
            // A page without a source to show is answered with null, not with an error, and no tab
            // is added.
            EXPECT_TRUE(answer.is_null());
            EXPECT_EQ(order().size(), 2u);
            continue;
        }
        ASSERT_TRUE(answer.is_string());
        EXPECT_EQ(order(), (std::vector<std::string>{"cur", answer.get<std::string>(), "next"}));
        EXPECT_EQ(tab(answer.get<std::string>()).url, std::string("view-source:") + row.url);
        EXPECT_EQ(workspace().active_tab_id, answer);
    }
}

TEST_F(TabCommands, DuplicateTabOpensTheSamePageRightAfterIt) {
    tabs({{"a", "https://a.test/x"}, {"b", "about:tbrowser"}}, "b");
    // "b" is active here, so the tab to copy is chosen by its id and not by what is on screen.
    json id = ok("duplicateTab", {ws, "a"});
    ASSERT_TRUE(id.is_string());
    EXPECT_EQ(order(), (std::vector<std::string>{"a", id.get<std::string>(), "b"}));
    EXPECT_EQ(tab(id.get<std::string>()).url, "https://a.test/x");
    // The copy is brought to the front, although the tab it was made from was in the background.
    EXPECT_TRUE(shown(id.get<std::string>()));
    EXPECT_EQ(error("duplicateTab", {ws, "zz"}), "Tab not found");
    EXPECT_EQ(error("duplicateTab", {"ws_nope", "a"}), "Tab not found");
}

TEST_F(TabCommands, SleepTabLeavesTheShownTabAwake) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}, {"c", "https://c.test/"}}, "a");
    {
        auto s = app::lock_state(*app);
        // With a split, two tabs are on screen at once; both must count as shown, not just the
        // active one.
        s->workspaces.at(0).split_tab_id = "c";
        s->settings["splitMode"] = "horizontal";
    }
    // Shows "a" once so that it gets a webview. It goes into the background with the next switch
    // and is the tab put to sleep later.
    ok("switchTab", {ws, "a"});
    ok("switchTab", {ws, "b"});  // the pair becomes b with c
    ASSERT_TRUE(shown("b"));
    for (const char* on_screen : {"b", "c"}) {
        // Refusing to sleep is no error: the answer is null, the tab stays awake and visible, and
        // no tb:tab event is sent.
        EXPECT_TRUE(ok("sleepTab", {ws, on_screen}).is_null());
        EXPECT_FALSE(tab(on_screen).asleep) << on_screen;
        EXPECT_TRUE(shown(on_screen)) << on_screen;
    }
    EXPECT_TRUE(events("tb:tab").empty());

    // Without this, the later check that the webview is gone could pass for a tab that never had
    // one.
    ASSERT_TRUE(engine->view("tab-a")) << "a had a webview";
    auto states = events("tb:state").size();
    EXPECT_TRUE(ok("sleepTab", {ws, "a"}).is_null());
    EXPECT_TRUE(tab("a").asleep);
    EXPECT_EQ(events("tb:state").size(), states + 1);
    EXPECT_FALSE(engine->view("tab-a"));
    EXPECT_EQ(events("tb:tab"), (std::vector<json>{{{"kind", "sleep"}, {"workspaceId", ws}, {"tabId", "a"}}}));
    EXPECT_EQ(error("sleepTab", {ws, "zz"}), "Tab not found");
}

TEST_F(TabCommands, NavGoLoadsWebAddressesAndLeavesShellPagesToTheShell) {
    EXPECT_TRUE(ok("navGo", {"a.test"}).is_null());
    // No list is set here, so the commands work on the tab the application started with.
    std::string id = *workspace().active_tab_id;
    // The typed text has no scheme; it is completed to a full https address before it is stored
    // and loaded.
    EXPECT_EQ(tab(id).url, "https://a.test/");
    EXPECT_TRUE(shown(id));
    EXPECT_EQ(engine->view("tab-" + id)->url, "https://a.test/");

    EXPECT_TRUE(ok("navGo", {"https://b.test/x"}).is_null());
    EXPECT_EQ(engine->view("tab-" + id)->url, "https://b.test/x") << "the same webview navigates";
    // Counted over both navigations: the first one builds the webview, the second reuses it.
    EXPECT_EQ(engine->count("main", "add_child_webview"), 1u);

    for (const char* text : {"about:blank", "  ", "tarnix://history"}) {
        SCOPED_TRACE(text);
        // Goes back to a web page in each round, so there is a webview for the shell page to
        // remove.
        ok("navGo", {"https://b.test/"});
        ASSERT_TRUE(shown(id));
        EXPECT_TRUE(ok("navGo", {text}).is_null());
        EXPECT_FALSE(engine->view("tab-" + id)) << "the shell page draws it";
    }
    EXPECT_EQ(tab(id).url, "tarnix://history");
    EXPECT_EQ(tab(id).title, "History");
    EXPECT_EQ(error("navGo", {5}), "argument 1 must be text");
}

TEST_F(TabCommands, TabActionsReachTheCurrentTabsWebview) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}}, "a");
    // The actions below are sent to a webview, so "a" must have one first.
    ok("switchTab", {ws, "a"});
    for (const char* method : {"navBack", "navForward", "reloadTab", "navStop"}) {
        EXPECT_TRUE(ok(method, json::array()).is_null()) << method;
    }
    std::vector<std::string> actions;
    for (auto& c : engine->calls_of("tab-a"))
        if (c.op == "nav_action") actions.push_back(c.args["action"]);
    // One action for each command, in the order they were called.
    EXPECT_EQ(actions, (std::vector<std::string>{"back", "forward", "reload", "stop"}));
    // A hard reload is not a navigation action: it goes out as the DevTools call Page.reload with
    // ignoreCache set.
    EXPECT_TRUE(ok("hardReload", json::array()).is_null());
    bool bypassed = false;
    // Goes through the calls recorded for the tab; one that matches is enough, whatever else was
    // recorded.
    for (auto& c : engine->calls_of("tab-a"))
        bypassed |= c.op == "call_cdp" && c.args["method"] == "Page.reload" && c.args["params"]["ignoreCache"] == true;
    EXPECT_TRUE(bypassed);

    // A tab without a webview is left to the showing step; the hidden one stays unbuilt.
    EXPECT_TRUE(ok("reloadTabById", {ws, "b"}).is_null());
    EXPECT_FALSE(engine->view("tab-b"));
    // Clears the active tab, the focused tab and the active workspace, so that no current tab can
    // be found by any of them. Each line takes and releases the lock for itself.
    app::lock_state(*app)->workspaces.at(0).active_tab_id.reset();
    app::lock_state(*app)->workspaces.at(0).focused_tab_id.reset();
    app::lock_state(*app)->active_workspace_id.reset();
    EXPECT_TRUE(ok("reloadTab", json::array()).is_null()) << "no current tab: nothing";
}

TEST_F(TabCommands, MuteTabFollowsTheTabOrItsWorkspace) {
    tabs({{"a", "https://a.test/"}}, "a");
    ok("switchTab", {ws, "a"});
    // Reads the engine's flag, not the state's. It needs the webview that switchTab has just
    // built.
    auto muted = [&] {
        engine->sync();
        return engine->view("tab-a")->muted;
    };
    ASSERT_TRUE(ok("muteTab", {ws, "a", true}).is_null());
    EXPECT_TRUE(tab("a").muted);
    EXPECT_TRUE(muted());
    ok("muteTab", {ws, "a", false});
    EXPECT_FALSE(muted());
    // Written straight into the state, so the webview follows only with the next muteTab.
    app::lock_state(*app)->workspaces.at(0).muted = true;
    ok("muteTab", {ws, "a", false});
    EXPECT_FALSE(tab("a").muted);
    // A tab is silent if it or its workspace is muted: false for the tab, true for the workspace,
    // so the webview stays muted.
    EXPECT_TRUE(muted()) << "the workspace is muted";
    EXPECT_EQ(error("muteTab", {ws, "zz", true}), "Tab not found");
    EXPECT_EQ(error("muteTab", {"ws_nope", "a", true}), "Tab not found");
}

TEST_F(TabCommands, RestoreArchivedTabBringsItBackOnce) {
    tabs({{"a", "https://a.test/"}}, "a");
    {
        auto s = app::lock_state(*app);
        state::ArchivedTab archived;
        archived.id = "old";
        archived.url = "https://old.test/";
        // Names a group the workspace does not have; the restored tab must not keep that
        // reference.
        archived.group_id = "gone";
        s->workspaces.at(0).archived_tabs.push_back(archived);
    }
    EXPECT_TRUE(ok("restoreArchivedTab", {ws, "old"}).is_null());
    auto w = workspace();
    EXPECT_TRUE(w.archived_tabs.empty());
    // The tab comes back under its old id and is active at once.
    EXPECT_EQ(w.active_tab_id, "old");
    EXPECT_EQ(tab("old").group_id, std::nullopt);
    EXPECT_TRUE(shown("old"));
    EXPECT_EQ(events("tb:state").back()["workspaces"][0]["activeTabId"], "old");
    // The first restore took the entry out of the archive, so the same id is no longer found.
    EXPECT_EQ(error("restoreArchivedTab", {ws, "old"}), "Tab not found");
    EXPECT_EQ(error("restoreArchivedTab", {"ws_nope", "old"}), "Tab not found");
}

TEST_F(TabCommands, APageAskingForATabGetsOneOrANotice) {
    tabs({{"a", "about:tbrowser"}}, "a");
    // The call returns before the tab exists, so the tests wait for the list to grow. The last
    // argument asks for a background tab.
    app::open_tab_task(app, runtime.executor(), ws, "https://pop.test/", true);
    ASSERT_TRUE(eventually([&] { return order().size() == 2; }));
    EXPECT_EQ(workspace().tabs[1].url, "https://pop.test/");
    EXPECT_EQ(workspace().active_tab_id, "a") << "in the background";
    app::open_tab_task(app, runtime.executor(), ws, "https://front.test/", false);
    ASSERT_TRUE(eventually([&] { return order().size() == 3; }));
    // Without the background flag the new tab, third in the list, becomes the active one.
    EXPECT_EQ(workspace().active_tab_id, workspace().tabs[2].id);

    app::lock_state(*app)->workspaces.clear();
    // Nobody waits for an answer here, so the failure reaches the user as a notice instead of an
    // error reply.
    app::open_tab_task(app, runtime.executor(), ws, "https://pop.test/", false);
    ASSERT_TRUE(eventually([&] { return !events("tb:notice").empty(); }));
    EXPECT_EQ(events("tb:notice"), (std::vector<json>{"Workspace not found"}));
}

TEST_F(TabCommands, StoredAndRestoredTabsPassTheUrlRuleBeforeLoading) {
    // A tab in the stored state on an address no tab may load.
    tabs({{"a", "https://a.test/"}, {"stored", "file:///etc/passwd"}}, "a");
    // The switch succeeds although the address may not be loaded; the refusal shows in the webview
    // and in a notice.
    ASSERT_TRUE(ok("switchTab", {ws, "stored"}).is_null());
    // An archived tab written in through the workspace patch, then restored.
    ASSERT_TRUE(ok("updateWorkspace", {ws, {{"archivedTabs", json::array({{{"id", "old"},
                                                                            {"url", "javascript:alert(1)"},
                                                                            {"title", "x"},
                                                                            {"archivedAt", 1}}})}}})
                    .is_null());
    ASSERT_TRUE(ok("restoreArchivedTab", {ws, "old"}).is_null());
    ASSERT_EQ(workspace().active_tab_id, "old");
    for (const char* id : {"stored", "old"}) {
        SCOPED_TRACE(id);
        auto view = engine->view(std::string("tab-") + id);
        ASSERT_TRUE(view) << "registered on the blank page";
        EXPECT_EQ(view->url, "about:blank");
        // Not a single navigation was asked for, so the refused address never reached the webview
        // at all.
        EXPECT_EQ(engine->count(std::string("tab-") + id, "navigate"), 0u);
    }
    auto notices = events("tb:notice");
    // One notice for each of the two tabs, from the switch and from the restore.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), json("Empty address")), 2);
}

TEST_F(TabCommands, StateChangesThatFindNothingStillPublish) {
    tabs({{"a", "https://a.test/"}, {"b", "https://b.test/"}}, "a");
    struct Row {
        const char* method;
        json args;
        const char* error;
    } rows[] = {
        {"switchTab", {"ws_nope", "a"}, "Workspace not found"},
        {"switchTab", {ws, "nope"}, "Tab not found"},
        {"sleepTab", {ws, "nope"}, "Tab not found"},
        {"muteTab", {ws, "nope", true}, "Tab not found"},
        {"muteTab", {"ws_nope", "a", true}, "Tab not found"},
    };
    for (const auto& row : rows) {
        // The brackets matter: they build a std::string first, as two plain character pointers
        // cannot be added.
        SCOPED_TRACE(row.method + (" " + row.args.dump()));
        auto before = events("tb:state").size();
        EXPECT_EQ(error(row.method, row.args), row.error);
        // The failed call publishes exactly once, so the page gets the present state together with
        // the error.
        EXPECT_EQ(events("tb:state").size(), before + 1);
    }
}

TEST_F(TabCommands, APageMayOpenWebPagesAndTheBlankPageOnly) {
    tabs({{"a", "https://a.test/"}}, "a");
    for (const char* refused : {"about:tbrowser", "tarnix://settings", "file:///etc/passwd", "javascript:alert(1)",
                                "example.test", "search words", "about:config", "chrome-extension://abc/p.html"}) {
        SCOPED_TRACE(refused);
        app::open_tab_task(app, runtime.executor(), ws, refused, true);
        // Read right after the call. A refused address that opened a tab later would turn up at
        // index 1, where the blank page is expected below.
        EXPECT_EQ(order().size(), 1u);
    }
    app::open_tab_task(app, runtime.executor(), ws, "about:blank", true);
    ASSERT_TRUE(eventually([&] { return order().size() == 2; }));
    EXPECT_EQ(workspace().tabs[1].url, "about:blank");
    app::open_tab_task(app, runtime.executor(), ws, "HTTPS://Pop.Test", true);
    ASSERT_TRUE(eventually([&] { return order().size() == 3; }));
    // The scheme and the host are lowered and the empty path becomes "/" before the tab is stored.
    EXPECT_EQ(workspace().tabs[2].url, "https://pop.test/");
}
