/*
 * Runs the split-view, overlay, tab-group and archived-tab commands on a real application and
 * checks each one from several sides: the answer, the state in memory, the snapshots collected by
 * states() and, for split and overlay, the views the engine shows. The fixture writes its
 * workspaces straight into the locked state, so a test begins with known ids, with "ws_a" at index
 * 0 of a published state and with nothing published yet. Most tests walk a table of rows against
 * one application without resetting it. A row's expected result therefore often rests on the rows
 * before it, and reordering or inserting rows means recomputing the later ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "state/state_ops.hpp"
#include "state/workspace_ops.hpp"
#include "app_fixture.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Sets only the fields these tests depend on and leaves the rest at their defaults. Without the
// last argument the tab belongs to no group.
state::Tab web_tab(const std::string& id, const std::string& workspace_id, const std::string& url,
                   std::optional<std::string> group = std::nullopt) {
    state::Tab t;
    t.id = id;
    t.workspace_id = workspace_id;
    t.url = url;
    t.group_id = std::move(group);
    return t;
}

state::ArchivedTab archived(const std::string& id, std::optional<std::string> group = std::nullopt) {
    state::ArchivedTab a;
    a.id = id;
    a.url = "https://" + id + ".test/";
    a.group_id = std::move(group);
    return a;
}

// Group commands on a real application. Two workspaces: "ws_a" (active; tabs a, b, c on web pages, groups g1, g2,
// archived tabs) and "ws_b" (group g_other).
struct Groups : ::testing::Test, test::AppFixture {
    Groups() {
        // Held to the end of the constructor, so the workspaces and the active id are replaced in
        // one step for anyone else who takes the lock.
        auto s = app::lock_state(*app);
        state::Workspace a = state::new_workspace("A", "#111111", "globe");
        a.id = "ws_a";
        a.tabs = {web_tab("a", "ws_a", "https://a.test/", "g1"), web_tab("b", "ws_a", "https://b.test/", "g1"),
                  web_tab("c", "ws_a", "https://c.test/", "g2")};
        a.active_tab_id = a.focused_tab_id = "a";
        a.groups = {{"g1", "ws_a", "One", "#ff0000", false}, {"g2", "ws_a", "Two", "#00ff00", true}};
        // The id "old1" appears twice, first in g1 and later without a group. Removal by id has to
        // take both, and a listing has to keep both in this order.
        a.archived_tabs = {archived("old1", "g1"), archived("old2"), archived("old1"), archived("old3")};
        state::Workspace b = state::new_workspace("B", "#222222", "globe");
        b.id = "ws_b";
        b.tabs = {web_tab("x", "ws_b", "https://x.test/")};
        b.active_tab_id = "x";
        b.groups = {{"g_other", "ws_b", "Other", "#0000ff", false}};
        // "ws_a" must stay first: the tests read published states through ["workspaces"][0].
        s->workspaces = {a, b};
        s->active_workspace_id = "ws_a";
    }
    // Returns a copy made under the lock, so a test can keep it as a "before" picture while later
    // commands change the real state. The id must exist, because the lookup result is dereferenced
    // directly.
    state::Workspace workspace(const std::string& id) {
        auto s = app::lock_state(*app);
        return *state::find_workspace(*s, id);
    }
    // Looks in "ws_a" only, and the tab must be there. An empty optional means the tab is in no
    // group.
    std::optional<std::string> group_of(const std::string& tab_id) {
        auto ws = workspace("ws_a");
        return state::find_tab(ws, tab_id)->group_id;
    }
    state::TabGroup group(const std::string& id, const std::string& ws = "ws_a") {
        // The loop binds to a member of the returned temporary, which keeps the whole workspace
        // copy alive until the loop ends. With two groups of one id, the first is returned.
        for (auto& g : workspace(ws).groups)
            if (g.id == id) return g;
        // FAIL() cannot be used in a function that returns a value, so the failure is recorded
        // here and an empty group goes back to the caller.
        ADD_FAILURE() << "no group " << id;
        return {};
    }
    // The tabs whose webviews are on screen.
    std::set<std::string> shown() {
        // Synced before looking, so the answer reflects the commands already given. A tab without
        // a view counts as not shown, the same as one whose view is hidden.
        engine->sync();
        std::set<std::string> out;
        for (const char* id : {"a", "b", "c", "x"}) {
            auto v = engine->view(std::string("tab-") + id);
            if (v && v->visible) out.insert(id);
        }
        return out;
    }
};

}  // namespace

// Follows one split through its life: it is set, resized, left alone by calls for an unknown
// workspace, ended by an unusable partner and finally cleared. State, layout and screen must agree
// along the way.
TEST_F(Groups, SplitViewShowsBothPanesAndFollowsTheRatio) {
    ASSERT_EQ(ok("setSplitTab", {"ws_a", "b"}), nullptr);
    EXPECT_EQ(workspace("ws_a").split_tab_id, "b");
    EXPECT_EQ(shown(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(app->webviews()->layout().visible_tab_ids, (std::vector<std::string>{"a", "b"}));
    auto after_split = states();
    // Exactly one, because the fixture filled the state without publishing; this snapshot comes
    // from setSplitTab alone.
    ASSERT_EQ(after_split.size(), 1u);
    EXPECT_EQ(after_split.back()["workspaces"][0]["splitTabId"], "b");

    struct Row {
        json ratio;  // null: not sent
        double stored;
    };
    // Numbers are brought into 0.25 to 0.75, so 0.1 becomes 0.25 and both 0.9 and the integer 1
    // become 0.75, while 0.6 passes unchanged. Text or a missing argument gives an even split of
    // 0.5, even though the row before stored something else.
    const Row rows[] = {{0.1, 0.25}, {0.9, 0.75}, {0.6, 0.6}, {"0.3", 0.5}, {nullptr, 0.5}, {1, 0.75}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratio.dump());
        // A null row drops the argument instead of sending null, which leaves a one-element array.
        json args = row.ratio.is_null() ? json{"ws_a"} : json{"ws_a", row.ratio};
        const std::size_t before = states().size();
        ASSERT_EQ(ok("setSplitRatio", args), nullptr);
        // The fallback of -1 lies outside the allowed range, so a ratio that was not stored fails
        // the comparison.
        EXPECT_DOUBLE_EQ(workspace("ws_a").split_ratio.value_or(-1), row.stored);
        EXPECT_DOUBLE_EQ(app->webviews()->layout().split_ratio, row.stored);
        auto published = states();
        ASSERT_EQ(published.size(), before + 1);
        EXPECT_DOUBLE_EQ(published.back()["workspaces"][0]["splitRatio"].get<double>(), row.stored);
    }
    // The panes share the width by the ratio.
    ok("setSplitRatio", {"ws_a", 0.25});
    engine->sync();
    auto left = engine->view("tab-a")->placement, right = engine->view("tab-b")->placement;
    // Both placements are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(left && right);
    // At 0.25 the left pane has one quarter and the right three quarters: 250 against 750, for
    // example, gives 750 on both sides. The tolerance of 2 leaves room for rounding and a narrow
    // gap.
    EXPECT_NEAR(left->width * 3, right->width, 2.0) << left->width << " " << right->width;
    EXPECT_LT(left->x, right->x);

    // An unknown workspace changes nothing and is no error.
    ASSERT_EQ(ok("setSplitTab", {"ws_nope", "c"}), nullptr);
    ASSERT_EQ(ok("setSplitRatio", {"ws_nope", 0.3}), nullptr);
    EXPECT_EQ(workspace("ws_a").split_tab_id, "b");
    EXPECT_DOUBLE_EQ(workspace("ws_a").split_ratio.value_or(-1), 0.25);
    // A partner that is no tab of the workspace, or the active tab itself, ends the split.
    for (const char* partner : {"gone", "a"}) {
        // The split is set anew on each pass, because the pass before ended it; otherwise the
        // second partner would be tested on a workspace with no split.
        ok("setSplitTab", {"ws_a", "b"});
        ASSERT_EQ(ok("setSplitTab", {"ws_a", partner}), nullptr);
        EXPECT_EQ(workspace("ws_a").split_tab_id, std::nullopt) << partner;
        EXPECT_EQ(shown(), (std::set<std::string>{"a"})) << partner;
    }

    ok("setSplitTab", {"ws_a", "b"});
    ASSERT_EQ(shown(), (std::set<std::string>{"a", "b"}));
    // The split is confirmed on screen just before this, so the single pane afterwards is the work
    // of clearSplit.
    ASSERT_EQ(ok("clearSplit", {"ws_a"}), nullptr);
    EXPECT_EQ(workspace("ws_a").split_tab_id, std::nullopt);
    EXPECT_EQ(shown(), (std::set<std::string>{"a"}));
    EXPECT_EQ(states().back()["workspaces"][0]["splitTabId"], nullptr);
}

TEST_F(Groups, APartnerGivenInSingleModeTurnsTheSplitOn) {
    {
        // The setting is written directly, within its own block so that the lock is released
        // before the command runs.
        auto s = app::lock_state(*app);
        s->settings["splitMode"] = "single";
    }
    ASSERT_EQ(ok("setSplitTab", {"ws_a", "c"}), nullptr);
    // Storing the partner is not enough in single mode: the command also changes the setting to
    // "horizontal", and that change is part of the published state.
    EXPECT_EQ(states().back()["settings"]["splitMode"], "horizontal");
    EXPECT_EQ(shown(), (std::set<std::string>{"a", "c"}));
}

TEST_F(Groups, TheOverlayHidesTheContentOnceAndShowsItAgain) {
    ok("setSplitTab", {"ws_a", "b"});
    ASSERT_EQ(shown(), (std::set<std::string>{"a", "b"}));
    // Taken after the split has published. The overlay calls that follow must leave this count as
    // it is.
    const std::size_t published = states().size();

    ASSERT_EQ(ok("setOverlay", {true}), nullptr);
    EXPECT_TRUE(app->window_flags().overlay());
    EXPECT_TRUE(shown().empty());
    // shown() has just synced the engine, so this count already includes the calls that hid the
    // panes.
    const std::size_t engine_calls = engine->calls().size();

    // The same value again: nothing on screen moves.
    ASSERT_EQ(ok("setOverlay", {true}), nullptr);
    // Without this sync, calls still on their way could be missed and the comparison below would
    // pass too early.
    engine->sync();
    EXPECT_EQ(engine->calls().size(), engine_calls);
    EXPECT_TRUE(shown().empty());

    // Anything but a boolean reads false.
    ASSERT_EQ(ok("setOverlay", {"yes"}), nullptr);
    EXPECT_FALSE(app->window_flags().overlay());
    // Both panes come back although the split was not set again: the overlay only covers the
    // layout and leaves the partner in place.
    EXPECT_EQ(shown(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(states().size(), published) << "the overlay is not part of the state";
}

TEST_F(Groups, CreatingAGroupNamesItAndAppendsIt) {
    // A name that is missing, blank or not text becomes "Group", but one with visible characters
    // is kept exactly, so "  Work  " keeps its spaces. A colour is any non-empty text, unchecked,
    // and everything else becomes "#7c5cff".
    struct Row {
        json args;
        std::string name, color;
    } rows[] = {
        {{"ws_a"}, "Group", "#7c5cff"},
        {{"ws_a", "   \t"}, "Group", "#7c5cff"},
        {{"ws_a", ""}, "Group", "#7c5cff"},
        {{"ws_a", "  Work  "}, "  Work  ", "#7c5cff"},
        {{"ws_a", "Work", ""}, "Work", "#7c5cff"},
        {{"ws_a", nullptr, "not a colour"}, "Group", "not a colour"},
        {{"ws_a", 7, 8}, "Group", "#7c5cff"},
    };
    std::set<std::string> ids;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        const std::size_t before = states().size();
        json id = ok("createTabGroup", row.args);
        ASSERT_TRUE(id.is_string());
        const std::string text = id.get<std::string>();
        // The prefix "grp_" has 4 characters and 32 follow, which makes 36.
        EXPECT_TRUE(text.starts_with("grp_") && text.size() == 36) << text;
        ids.insert(text);
        auto groups = workspace("ws_a").groups;
        ASSERT_FALSE(groups.empty());
        // Compares the whole record, so this also requires that a new group carries its
        // workspace's id and starts expanded.
        EXPECT_EQ(groups.back(), (state::TabGroup{text, "ws_a", row.name, row.color, false}));
        EXPECT_EQ(states().size(), before + 1);
        EXPECT_EQ(states().back()["workspaces"][0]["groups"].back()["id"], text);
    }
    // The set drops duplicates, so the sizes match only if each row received an id of its own.
    EXPECT_EQ(ids.size(), std::size(rows));
    EXPECT_EQ(workspace("ws_a").groups[0].id, "g1") << "new groups go to the end";
    // Creating a group moves no tab into it; that takes a separate setTabGroup.
    for (const auto& tab : workspace("ws_a").tabs) EXPECT_FALSE(tab.group_id && tab.group_id->starts_with("grp_"));
}

TEST_F(Groups, GroupCommandsOnAnUnknownWorkspaceFailAndStillPublish) {
    // Creating, assigning and deleting look for the workspace first and name it in the error.
    // Updating and toggling report "Group not found" even when the workspace is what is missing.
    // "g_other" exists, but in "ws_b", so a group is looked up only within the workspace given.
    struct Row {
        const char* method;
        json args;
        const char* error;
    } rows[] = {
        {"createTabGroup", {"ws_nope", "Work"}, "Workspace not found"},
        {"setTabGroup", {"ws_nope", "a", "g1"}, "Workspace not found"},
        {"deleteTabGroup", {"ws_nope", "g1"}, "Workspace not found"},
        {"updateTabGroup", {"ws_nope", "g1", {{"name", "N"}}}, "Group not found"},
        {"updateTabGroup", {"ws_a", "g_nope", {{"name", "N"}}}, "Group not found"},
        {"updateTabGroup", {"ws_a", "g_other", {{"name", "N"}}}, "Group not found"},
        {"toggleTabGroup", {"ws_nope", "g1"}, "Group not found"},
        {"toggleTabGroup", {"ws_a", "g_nope", true}, "Group not found"},
    };
    const auto before = workspace("ws_a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        const std::size_t published = states().size();
        auto answer = call(row.method, row.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().display(), row.error);
        // A refused command still publishes once, so a publication does not prove that something
        // changed.
        EXPECT_EQ(states().size(), published + 1);
    }
    // One comparison after the loop covers all rows, since a change made by any of them would
    // still show here.
    EXPECT_EQ(workspace("ws_a"), before);
    EXPECT_EQ(group("g_other", "ws_b").name, "Other");
}

TEST_F(Groups, PuttingATabIntoAGroupOrTakingItOut) {
    // The rows act on tab "a" in turn. The first moves it to g2, and the two refused groups must
    // leave it there. Each "back in" row regroups the tab, so that the removal after it has
    // something to take out.
    struct Row {
        const char* name;
        json args;
        std::optional<std::string> group;  // the tab's group afterwards
    } rows[] = {
        {"into another group", {"ws_a", "a", "g2"}, "g2"},
        {"a group of another workspace", {"ws_a", "a", "g_other"}, "g2"},
        {"an unknown group", {"ws_a", "a", "g_nope"}, "g2"},
        {"an empty id takes it out", {"ws_a", "a", ""}, std::nullopt},
        {"back in", {"ws_a", "a", "g1"}, "g1"},
        {"null takes it out", {"ws_a", "a", nullptr}, std::nullopt},
        {"back in again", {"ws_a", "a", "g1"}, "g1"},
        {"no third argument takes it out", {"ws_a", "a"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t published = states().size();
        ASSERT_EQ(ok("setTabGroup", row.args), nullptr);
        EXPECT_EQ(group_of("a"), row.group);
        EXPECT_EQ(states().size(), published + 1);
        // Tab "a" is at index 0, and a tab without a group has null as its "groupId".
        EXPECT_EQ(states().back()["workspaces"][0]["tabs"][0]["groupId"], row.group ? json(*row.group) : json());
    }
    // An unknown tab changes nothing and is no error.
    const auto before = workspace("ws_a");
    // "x" is a real tab, but of "ws_b", so for "ws_a" it counts as unknown.
    ASSERT_EQ(ok("setTabGroup", {"ws_a", "x", "g1"}), nullptr);
    EXPECT_EQ(workspace("ws_a"), before);
}

TEST_F(Groups, UpdatingTakesOnlyFieldsOfTheRightKind) {
    // Each row's "after" includes what the rows before it changed: "#123456" from the first row
    // stays to the end. For toggling, a boolean sets the value and anything else flips it, so the
    // number 0 is no false: it turns the collapsed group back to expanded.
    struct Row {
        const char* name;
        const char* method;
        json change;  // the third argument; null: not sent
        state::TabGroup after;
    } rows[] = {
        {"name and colour", "updateTabGroup", {{"name", "Renamed"}, {"color", "#123456"}},
         {"g1", "ws_a", "Renamed", "#123456", false}},
        {"an empty name is taken", "updateTabGroup", {{"name", ""}}, {"g1", "ws_a", "", "#123456", false}},
        {"collapsed as text changes nothing", "updateTabGroup", {{"collapsed", "true"}},
         {"g1", "ws_a", "", "#123456", false}},
        {"other kinds and keys change nothing", "updateTabGroup",
         {{"name", 5}, {"color", nullptr}, {"id", "g9"}, {"workspaceId", "ws_b"}, {"extra", 1}},
         {"g1", "ws_a", "", "#123456", false}},
        {"a value that is no object", "updateTabGroup", json::array({"name", "X"}),
         {"g1", "ws_a", "", "#123456", false}},
        {"collapsed", "updateTabGroup", {{"collapsed", true}}, {"g1", "ws_a", "", "#123456", true}},
        {"toggle with false sets false", "toggleTabGroup", false, {"g1", "ws_a", "", "#123456", false}},
        {"toggle with false again stays false", "toggleTabGroup", false, {"g1", "ws_a", "", "#123456", false}},
        {"toggle with true", "toggleTabGroup", true, {"g1", "ws_a", "", "#123456", true}},
        {"toggle with null flips", "toggleTabGroup", nullptr, {"g1", "ws_a", "", "#123456", false}},
        {"toggle with a text flips", "toggleTabGroup", "yes", {"g1", "ws_a", "", "#123456", true}},
        {"toggle with a number flips", "toggleTabGroup", 0, {"g1", "ws_a", "", "#123456", false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t published = states().size();
        // A null change is left out of the arguments, so "toggle with null" really tests a call
        // with two arguments.
        json args = row.change.is_null() ? json{"ws_a", "g1"} : json{"ws_a", "g1", row.change};
        ASSERT_EQ(ok(row.method, args), nullptr);
        EXPECT_EQ(group("g1"), row.after);
        // The neighbouring group must be untouched by a change to g1.
        EXPECT_EQ(group("g2").name, "Two");
        EXPECT_EQ(states().size(), published + 1);
        EXPECT_EQ(states().back()["workspaces"][0]["groups"][0]["collapsed"], row.after.collapsed);
    }
}

TEST_F(Groups, UpdateActsOnTheFirstOfTwoGroupsWithOneIdAndDeleteRemovesBoth) {
    {
        auto s = app::lock_state(*app);
        // Added directly to the state, because createTabGroup makes its own ids and could not
        // produce a second "g1".
        state::find_workspace(*s, "ws_a")->groups.push_back({"g1", "ws_a", "Twin", "#000000", false});
    }
    ok("updateTabGroup", {"ws_a", "g1", {{"name", "First"}}});
    auto groups = workspace("ws_a").groups;
    // The order is g1, g2 and then the twin, so index 0 is the one to be renamed and index 2 the
    // one left alone.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "First");
    EXPECT_EQ(groups[2].name, "Twin");

    ASSERT_EQ(ok("deleteTabGroup", {"ws_a", "g1"}), nullptr);
    groups = workspace("ws_a").groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "g2");
}

// Tabs "a" and "b" were in g1 and lose their group, while "c" stays in g2. No tab is closed.
TEST_F(Groups, DeletingAGroupKeepsItsTabsUngrouped) {
    ASSERT_EQ(ok("deleteTabGroup", {"ws_a", "g1"}), nullptr);
    auto ws = workspace("ws_a");
    ASSERT_EQ(ws.groups.size(), 1u);
    EXPECT_EQ(ws.groups[0].id, "g2");
    ASSERT_EQ(ws.tabs.size(), 3u);
    EXPECT_EQ(ws.tabs[0].group_id, std::nullopt);
    EXPECT_EQ(ws.tabs[1].group_id, std::nullopt);
    EXPECT_EQ(ws.tabs[2].group_id, "g2");
    EXPECT_EQ(states().back()["workspaces"][0]["groups"].size(), 1u);
    // The archived tab keeps its group; bringing it back drops the group that is gone.
    EXPECT_EQ(ws.archived_tabs[0].group_id, "g1");
    // Works on the local copy, so the application's own archived and open tabs are unaffected by
    // this check.
    ASSERT_TRUE(state::unarchive_tab(ws, "old1", 1));
    EXPECT_EQ(ws.tabs.back().group_id, std::nullopt);

    // An unknown group removes nothing and is no error; it still publishes.
    const std::size_t published = states().size();
    ASSERT_EQ(ok("deleteTabGroup", {"ws_a", "g_nope"}), nullptr);
    EXPECT_EQ(workspace("ws_a").groups.size(), 1u);
    EXPECT_EQ(states().size(), published + 1);
    EXPECT_EQ(group("g_other", "ws_b").name, "Other") << "another workspace's groups stay";
}

TEST_F(Groups, ArchivedTabsAreListedRemovedAndCleared) {
    // Keeps order and duplicates, so the comparisons below notice both.
    auto ids = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t["id"]);
        return out;
    };
    json listed = ok("listArchivedTabs", {"ws_a"});
    EXPECT_EQ(ids(listed), (std::vector<std::string>{"old1", "old2", "old1", "old3"}));
    EXPECT_EQ(listed[0]["groupId"], "g1");
    EXPECT_EQ(listed[0]["url"], "https://old1.test/");
    // An unknown workspace answers with an empty list, just like one that has no archived tabs.
    EXPECT_EQ(ok("listArchivedTabs", {"ws_nope"}), json::array());
    EXPECT_EQ(ok("listArchivedTabs", {"ws_b"}), json::array());
    EXPECT_TRUE(states().empty()) << "listing publishes nothing";

    // The rows run in turn. The first removes both entries called "old1"; the next four change
    // nothing, as the id or the workspace does not match, and no other workspace's archive is
    // searched. The last empties the archive.
    struct Row {
        const char* method;
        json args;
        std::vector<std::string> left;  // in ws_a
    } rows[] = {
        {"removeArchivedTab", {"ws_a", "old1"}, {"old2", "old3"}},
        {"removeArchivedTab", {"ws_a", "old_nope"}, {"old2", "old3"}},
        {"removeArchivedTab", {"ws_b", "old2"}, {"old2", "old3"}},
        {"removeArchivedTab", {"ws_nope", "old2"}, {"old2", "old3"}},
        {"clearArchivedTabs", {"ws_nope"}, {"old2", "old3"}},
        {"clearArchivedTabs", {"ws_a"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        const std::size_t published = states().size();
        ASSERT_EQ(ok(row.method, row.args), nullptr);
        EXPECT_EQ(ids(ok("listArchivedTabs", {"ws_a"})), row.left);
        // One publication per row, including those that removed nothing. The listing call just
        // above does not disturb the count, because listing publishes nothing.
        EXPECT_EQ(states().size(), published + 1);
        EXPECT_EQ(ids(states().back()["workspaces"][0]["archivedTabs"]), row.left);
    }
    EXPECT_EQ(workspace("ws_a").tabs.size(), 3u) << "removing an archived tab never touches the open ones";
}
