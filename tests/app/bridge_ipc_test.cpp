/*
 * Sends messages to the application as the shell page would, and checks the replies, the published
 * states, the stored rows and the placement of the webviews. Each test builds its own application
 * with the IPC entry installed. A call carries a method name and an array of arguments, and comes
 * back as JSON or as an error whose exact text is compared. Autosave and the building of webviews
 * can end after the reply, so their effects are polled for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "store/history.hpp"
#include "store/queries.hpp"
#include "app_fixture.hpp"
#include "../util/test_async.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The whole road of a page's call: the engine's IPC message, the guard, the
// bridge command, the method on the application object, the publication.
struct Shell : test::AppFixture {
    // The base is complete before this member is set, so the application already exists and its
    // first state can be read.
    std::string workspace_id = app::snapshot_state(*app).workspaces.at(0).id;
};

}  // namespace

TEST(BridgeIpc, ThePageCallsAndGetsJsonOrErrorText) {
    Shell shell;
    auto rules = shell.call("getShieldRules", {shell.workspace_id, "https://a.example"});
    ASSERT_TRUE(rules) << rules.error().display();
    // No rules were set for this site, so it has no override and the defaults are what applies.
    EXPECT_EQ((*rules)["siteOverride"], nullptr);
    EXPECT_EQ((*rules)["defaults"]["blockPopups"], true);

    auto sync = shell.call("getSyncStatus", json::array());
    ASSERT_TRUE(sync);
    EXPECT_EQ((*sync)["state"], "unavailable");

    struct Row {
        std::string method;
        json args;
        std::string error;
    };
    // Each row fails for a reason of its own: a method that is known but not on offer, a missing
    // argument, an unknown workspace, and text where a rectangle belongs. Arguments are counted
    // from 1, so closeTab with only "ws" complains about argument 2, and a missing argument reads
    // like one that is not text.
    const Row rows[] = {
        {"syncSignIn", json::array(), "\"syncSignIn\" is not available in this version yet"},
        {"closeTab", json::array({"ws"}), "argument 2 must be text"},
        {"setSitePermission", json::array({"ws_nope", "o", "camera", "allow"}), "Workspace not found"},
        {"setContentBounds", json::array({"x"}), "invalid type: string \"x\", expected struct ContentRect"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        auto answer = shell.call(row.method, row.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().display(), row.error);
    }
}

TEST(BridgeIpc, OnlyTheShellPageIsAdmitted) {
    Shell shell;
    // A tab's label, another letter case, a longer name and an empty one: only an exact "main" is
    // admitted.
    for (const char* webview : {"tab-tab_1", "Main", "main2", ""}) {
        auto answer = shell.call("setSiteShieldRules", {shell.workspace_id, "https://a.example", {{"blockScripts", true}}},
                                 webview);
        ASSERT_FALSE(answer) << webview;
        EXPECT_EQ(answer.error().display(), "Command bridge not allowed by ACL");
        // A refused webview learns nothing about the message itself. The shell page, further down,
        // is told for the same text that it could not be read.
        auto unreadable = shell.send(webview, "not json");
        ASSERT_FALSE(unreadable);
        EXPECT_EQ(unreadable.error().display(), "not allowed");
    }
    EXPECT_TRUE(shell.states().empty()) << "a refused call changes nothing";

    auto unreadable = shell.send("main", "not json");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().display(), "The message could not be read.");
    // Being the shell page is not enough: the command name is checked as well, and here only
    // "bridge" gets through.
    auto other = shell.send("main", R"({"command":"launch","payload":{}})");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().display(), "Command launch not allowed by ACL");
    // A payload without args is an error of its own; it is not taken as an empty argument list.
    auto no_args = shell.send("main", R"({"command":"bridge","payload":{"method":"listCookies"}})");
    ASSERT_FALSE(no_args);
    EXPECT_EQ(no_args.error().display(),
              "invalid args `args` for command `bridge`: command bridge missing required key args");
}

TEST(BridgeIpc, EachChangeIsOnePublicationAndReachesTheStore) {
    Shell shell;
    // The published entry is compared whole, so it must hold the one rule that was set and no
    // others filled in from the defaults.
    const json site = {{"origin", "https://a.example"}, {"rules", {{"blockScripts", true}}}};
    ASSERT_TRUE(shell.call("setSiteShieldRules", {shell.workspace_id, "https://a.example", {{"blockScripts", true}}}));
    ASSERT_TRUE(shell.call("setSitePermission", {shell.workspace_id, "https://a.example", "camera", "deny"}));
    ASSERT_TRUE(shell.call("getShieldRules", {shell.workspace_id, "https://a.example"}));  // reads only
    auto states = shell.states();
    // Two changes and one read make two states. The assert also stops the test before the lines
    // below index a state that is not there.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["workspaces"][0]["siteShields"], json::array({site}));
    EXPECT_EQ(states[1]["workspaces"][0]["sitePermissions"][0]["deny"], json::array({"camera"}));
    EXPECT_TRUE(states[1].contains("activeWorkspaceId"));
    EXPECT_TRUE(states[1]["settings"].is_object());

    // The autosave woken by the publication writes the workspace with its shields.
    std::string stored;
    // The workspace has no row until the first save, so the text stays empty for the first rounds.
    // The result of the wait is not used: the check after it fails on a timeout and prints what
    // was last read.
    test::eventually([&] {
        auto c = shell.store.connection();
        auto s = (*c)->prepare("SELECT extra FROM profiles");
        if (*s->step()) stored = *s->text_at(0);
        return stored.find("siteShields") != std::string::npos;
    });
    EXPECT_NE(stored.find("\"siteShields\""), std::string::npos) << stored;
}

TEST(BridgeIpc, InitialStateAndListsFromTheStore) {
    Shell shell;
    ASSERT_TRUE(app::save_state(*shell.app));  // the workspace's row, which its history rows need
    // The visits are timed 1000, 1001 and 1002, which makes "s2" the newest and so the first in
    // the list.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store::record_visit(shell.store, shell.workspace_id, "https://s" + std::to_string(i) + ".example/",
                                        "Site " + std::to_string(i), 1000 + i));
    }
    state::Bookmark mark;
    mark.id = "bm_1";
    mark.title = "Shared";
    mark.url = "https://shared.example/";
    mark.created_at = 5;
    ASSERT_TRUE(store::upsert_bookmark(shell.store, mark));
    state::DownloadItem item;
    item.id = "dl_1";
    item.workspace_id = shell.workspace_id;
    item.filename = "a.zip";
    item.url = "https://s0.example/a.zip";
    item.state = "progressing";
    item.started_at = 7;
    ASSERT_TRUE(store::upsert_download(shell.store, item));
    {
        // This run knows it paused; the stored row still reads "progressing".
        auto live = item;
        live.state = "paused";
        shell.app->downloads().put(live);
    }

    auto initial = shell.call("getInitial", json::array());
    ASSERT_TRUE(initial) << initial.error().display();
    EXPECT_EQ((*initial)["state"]["activeWorkspaceId"], shell.workspace_id);
    EXPECT_EQ((*initial)["state"]["workspaces"].size(), 1u);
    ASSERT_EQ((*initial)["history"].size(), 3u);
    EXPECT_EQ((*initial)["history"][0]["url"], "https://s2.example/") << "newest first";
    ASSERT_EQ((*initial)["bookmarks"].size(), 1u);
    // The bookmark was stored without a workspace, and is still listed for the page.
    EXPECT_EQ((*initial)["bookmarks"][0]["workspaceId"], nullptr);
    ASSERT_EQ((*initial)["downloads"].size(), 1u);
    // One entry, not two: the live item and the stored row share the id "dl_1", and the live
    // "paused" wins over the stored "progressing".
    EXPECT_EQ((*initial)["downloads"][0]["state"], "paused");

    struct Row {
        json limit;
        std::size_t entries;
    };
    // Limits below 1 count as 1, so 0 and -3 give one entry each. 10000 gives the three there are,
    // and so does 2.5, which is not cut down to 2.
    for (const Row& row : {Row{0, 1}, Row{-3, 1}, Row{2, 2}, Row{10000, 3}, Row{2.5, 3}}) {
        auto history = shell.call("listHistory", {shell.workspace_id, row.limit});
        ASSERT_TRUE(history) << row.limit;
        EXPECT_EQ(history->size(), row.entries) << row.limit;
    }
    // The limit may be left out, and an unknown workspace gives an empty list rather than an
    // error.
    auto other = shell.call("listHistory", {"ws_other"});
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

// The page's content reports, through the application, place the tab webviews
// the content area shows.
TEST(BridgeIpc, ContentReportsPlaceTheVisibleTabWebviews) {
    Shell shell;
    auto manager = shell.app->webviews();
    webview_manager::TabWebviewRequest request{"t1", shell.workspace_id, "about:blank", "", {}, false};
    // The coroutine takes the manager and the request as parameters, which its own frame keeps;
    // captures would live only as long as the lambda object. The lock on the maps is taken first
    // and passed on, so it is held until the webview is made.
    auto made = test::run_on(shell.runtime.executor(), [](auto m, auto r) -> asio::awaitable<Result<void>> {
        auto maps = co_await m->lock_maps();
        auto done = co_await m->create_tab_webview(maps, std::move(r));
        co_return done;
    }(manager, request));
    ASSERT_TRUE(made) << made.error().display();
    // The tab is known to the manager but is not in the application's state, so it has to be put
    // among the visible ones by hand.
    manager->update_layout([](webview_manager::ContentLayout& l) { l.visible_tab_ids = {"t1"}; });
    // Syncs first, so that a placement still on its way to the engine is counted. The view must
    // exist.
    auto placement = [&] {
        shell.engine->sync();
        return shell.engine->view("tab-t1")->placement;
    };

    auto answer = shell.call("setContentBounds", {{{"x", 56}, {"y", 44}, {"width", 1000}, {"height", 700}}});
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(placement(), (platform::ContentPlacement{56, 44, 1000, 700, {}}));

    json hole = {{"x", 1000}, {"y", 50}, {"width", 100}, {"height", 40}, {"radius", 6}};
    ASSERT_TRUE(shell.call("setContentClip", {json::array({hole})}));
    // The page reports holes in window coordinates, while the placement has them relative to the
    // content area: 1000 - 56 = 944 and 50 - 44 = 6. Size and radius stay as they are.
    EXPECT_EQ(placement(), (platform::ContentPlacement{56, 44, 1000, 700, {{944, 6, 100, 40, 6}}}));

    auto refused = shell.call("setContentBounds", {{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 700}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Invalid content area");
    ASSERT_TRUE(shell.call("setContentClip", {nullptr}));
    // Null clears the holes. The bounds are still those of the first report, so the refused one
    // left no trace.
    EXPECT_EQ(placement(), (platform::ContentPlacement{56, 44, 1000, 700, {}}));
    // One placement each for the bounds, the hole and its removal; the refused report caused none.
    EXPECT_EQ(shell.engine->count("tab-t1", "place"), 3u);
    EXPECT_TRUE(shell.states().empty()) << "content reports publish nothing";
}

// A restored window whose page asks for nothing but its content area still shows
// its active tab: the first report brings the webviews in line.
TEST(BridgeIpc, TheFirstContentReportShowsTheRestoredActiveTab) {
    Shell shell;
    std::string tab_id;
    {
        auto state = app::lock_state(*shell.app);
        state::Tab& tab = state->workspaces.at(0).tabs.at(0);
        tab.url = "https://a.example/";
        tab_id = tab.id;
        state->workspaces.at(0).active_tab_id = tab_id;
    }
    auto shown = [&] {
        shell.engine->sync();
        auto view = shell.engine->view("tab-" + tab_id);
        return view && view->visible;
    };
    // The state was edited without a publication or a signal, so nothing has built the webview
    // yet.
    ASSERT_FALSE(shown());
    json area = {{"x", 56}, {"y", 44}, {"width", 1000}, {"height", 700}};
    ASSERT_TRUE(shell.call("setContentBounds", {area}));
    EXPECT_TRUE(test::eventually(shown));
    // Later reports only lay out: nothing is built again.
    ASSERT_TRUE(shell.call("setContentBounds", {area}));
    shell.engine->sync();
    // Child webviews are counted on the window that takes them, hence the label "main" and not the
    // tab's.
    EXPECT_EQ(shell.engine->count("main", "add_child_webview"), 1u);
}
