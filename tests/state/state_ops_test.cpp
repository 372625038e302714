/*
 * Tests the operations that change an AppState in place: closing, activating and navigating tabs,
 * the split pair, adding and deleting workspaces, and the results of proxy and egress lookups.
 * They find workspaces and tabs by id and report a missing one through an empty optional or an
 * error, or simply do nothing. The fixture builds two workspaces and fixes the clock, so that
 * timestamps can be compared exactly; several tests replace parts of that state before they start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"
#include "state/state_ops.hpp"
#include "util/clock.hpp"

using namespace tarnix::state;
using nlohmann::json;
using Id = std::optional<std::string>;

namespace {

// The time the fixture gives the clock; last_active_at and updated_at are compared with it for
// equality.
constexpr std::int64_t now = 1'700'000'000'000;

// The focus starts on the active tab. The ids given for active and split are not checked against
// tab_ids, so a row has to name tabs that exist unless it wants a broken pair.
Workspace workspace(const std::string& id, const std::vector<std::string>& tab_ids, Id active = {}, Id split = {}) {
    Workspace ws;
    ws.id = id;
    for (const auto& tab_id : tab_ids) {
        Tab t;
        t.id = tab_id;
        t.workspace_id = id;
        t.url = "https://" + tab_id + ".example/";
        t.title = tab_id;
        ws.tabs.push_back(t);
    }
    ws.active_tab_id = active;
    ws.split_tab_id = split;
    ws.focused_tab_id = active;
    return ws;
}

std::vector<std::string> tab_ids(const Workspace& ws) {
    std::vector<std::string> ids;
    for (const auto& t : ws.tabs) ids.push_back(t.id);
    return ids;
}

// ws_a starts with a full split pair, a2 active and a3 as its partner, plus a1 outside it; ws_b
// has a single tab and no split. Many expectations below rest on this layout.
class StateOps : public ::testing::Test {
protected:
    void SetUp() override {
        tarnix::clock::set_for_tests(now);
        state.settings = default_settings();
        state.workspaces.push_back(workspace("ws_a", {"a1", "a2", "a3"}, "a2", "a3"));
        state.workspaces.push_back(workspace("ws_b", {"b1"}, "b1"));
        state.active_workspace_id = "ws_a";
    }
    // The fixed time is not part of the fixture object, so it would outlast the test if it were
    // not taken back here.
    void TearDown() override { tarnix::clock::set_for_tests(std::nullopt); }

    // at() throws on a bad index, so a workspace that is missing fails the test instead of reading
    // past the end.
    Workspace& ws(std::size_t i) { return state.workspaces.at(i); }

    AppState state;
};

}  // namespace

// Closing the active tab hands its role to the tab that moves into its place, or to the one before
// if it was last. Closing another tab leaves the active one alone.
TEST_F(StateOps, CloseTabChoosesTheNextActiveTab) {
    struct Row {
        const char* name;
        std::vector<std::string> tabs;
        Id active, split;
        const char* close;
        std::vector<std::string> want_tabs;
        Id want_active, want_split;
    };
    // In the first row b is active and c its partner. Closing b makes c active, and as a tab
    // cannot be its own partner the split is emptied. In the second row c closes at the end of the
    // list, so b takes over and the partner a is dropped as well.
    const Row rows[] = {
        {"active middle tab: its follower", {"a", "b", "c"}, "b", "c", "b", {"a", "c"}, "c", {}},
        {"active last tab: the one before", {"a", "b", "c"}, "c", "a", "c", {"a", "b"}, "b", {}},
        {"active first tab", {"a", "b"}, "a", {}, "a", {"b"}, "b", {}},
        {"another tab: the pair stays", {"a", "b", "c"}, "a", "c", "b", {"a", "c"}, "a", "c"},
        {"the split partner: dropped by the repair", {"a", "b", "c"}, "a", "c", "c", {"a", "b"}, "a", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A state of its own with nothing but this workspace: the close has to work without
        // settings, and the address for a new tab comes in as an argument.
        AppState s;
        s.workspaces.push_back(workspace("w", row.tabs, row.active, row.split));
        const auto removed = close_tab_in_state(s, "w", row.close, "about:tbrowser");
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(removed->id, row.close);
        EXPECT_EQ(tab_ids(s.workspaces[0]), row.want_tabs);
        EXPECT_EQ(s.workspaces[0].active_tab_id, row.want_active);
        EXPECT_EQ(s.workspaces[0].split_tab_id, row.want_split);
    }
}

// A workspace is not left without tabs: when its last one closes, a new tab with a new id and the
// given home address takes its place and gets both the active role and the focus.
TEST_F(StateOps, ClosingTheOnlyTabLeavesANewOne) {
    const auto removed = close_tab_in_state(state, "ws_b", "b1", "https://home.example/");
    ASSERT_TRUE(removed);
    ASSERT_EQ(ws(1).tabs.size(), 1u);
    const Tab& fresh = ws(1).tabs[0];
    EXPECT_NE(fresh.id, "b1");
    EXPECT_EQ(fresh.url, "https://home.example/");
    EXPECT_EQ(fresh.workspace_id, "ws_b");
    EXPECT_EQ(ws(1).active_tab_id, fresh.id);
    EXPECT_EQ(ws(1).focused_tab_id, fresh.id);
}

TEST_F(StateOps, ClosingWhatIsNotThereChangesNothing) {
    // A full copy, as the calls below would change state in place.
    const AppState before = state;
    EXPECT_FALSE(close_tab_in_state(state, "ws_a", "zz", "about:tbrowser"));
    EXPECT_FALSE(close_tab_in_state(state, "ws_zz", "a1", "about:tbrowser"));
    EXPECT_EQ(tab_ids(ws(0)), tab_ids(before.workspaces[0]));
    EXPECT_EQ(ws(0).active_tab_id, before.workspaces[0].active_tab_id);
}

// With keep_split true, choosing either tab of the pair moves only the focus, so active and split
// keep their sides. A tab outside the pair becomes active and keeps the partner. With keep_split
// false, choosing the partner makes it active and ends the split.
TEST_F(StateOps, ActivateTab) {
    struct Row {
        const char* name;
        const char* workspace;
        const char* tab;
        bool keep_split;
        Id want_active, want_split, want_focused;
        const char* want_workspace;
    };
    const Row rows[] = {
        {"partner with the split kept: focus only", "ws_a", "a3", true, "a2", "a3", "a3", "ws_a"},
        {"active tab with the split kept: focus only", "ws_a", "a2", true, "a2", "a3", "a2", "ws_a"},
        {"partner in single mode: the split ends", "ws_a", "a3", false, "a3", {}, "a3", "ws_a"},
        {"outside the pair: new active, split kept", "ws_a", "a1", true, "a1", "a3", "a1", "ws_a"},
        {"tab of another workspace", "ws_b", "b1", true, "b1", {}, "b1", "ws_b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp() appends to state.workspaces, so the list is cleared and built again. Without the
        // clear, the workspaces changed by the row before would stay ahead of the new ones.
        SetUp();
        state.workspaces.clear();
        state.workspaces.push_back(workspace("ws_a", {"a1", "a2", "a3"}, "a2", "a3"));
        state.workspaces.push_back(workspace("ws_b", {"b1"}, "b1"));
        state.active_workspace_id = "ws_a";
        ASSERT_TRUE(activate_tab_in_state(state, row.workspace, row.tab, row.keep_split));
        Workspace& w = *find_workspace(state, row.workspace);
        EXPECT_EQ(w.active_tab_id, row.want_active);
        EXPECT_EQ(w.split_tab_id, row.want_split);
        EXPECT_EQ(w.focused_tab_id, row.want_focused);
        EXPECT_EQ(state.active_workspace_id, row.want_workspace);
        // The time is stamped even when only the focus moved.
        EXPECT_EQ(find_tab(w, row.tab)->last_active_at, now);
    }
}

// The workspace is looked up before the tab, which decides the message. b1 exists, but in ws_b, so
// for ws_a it counts as missing.
TEST_F(StateOps, ActivateReportsWhatIsMissing) {
    auto no_ws = activate_tab_in_state(state, "ws_x", "a1", true);
    ASSERT_FALSE(no_ws);
    EXPECT_EQ(no_ws.error().display(), "Workspace not found");
    auto no_tab = activate_tab_in_state(state, "ws_a", "b1", true);
    ASSERT_FALSE(no_tab);
    EXPECT_EQ(no_tab.error().display(), "Tab not found");
    auto no_ws2 = activate_workspace_in_state(state, "ws_x", "about:tbrowser");
    ASSERT_FALSE(no_ws2);
    EXPECT_EQ(no_ws2.error().display(), "Workspace not found");
    // None of the failed calls may have switched the workspace.
    EXPECT_EQ(state.active_workspace_id, "ws_a");
}

TEST_F(StateOps, ActivateWorkspaceWithoutTabsGivesItOne) {
    state.workspaces.push_back(workspace("ws_c", {}));
    ASSERT_TRUE(activate_workspace_in_state(state, "ws_c", "tarnix://history"));
    ASSERT_EQ(ws(2).tabs.size(), 1u);
    EXPECT_EQ(ws(2).tabs[0].url, "tarnix://history");
    // The title comes from the internal address at once, with no page load involved.
    EXPECT_EQ(ws(2).tabs[0].title, "History");
    EXPECT_EQ(ws(2).active_tab_id, ws(2).tabs[0].id);
    EXPECT_EQ(state.active_workspace_id, "ws_c");
}

// Ratios are held within 0.25 to 0.75, both ends allowed. Infinity is clamped like any number, but
// NaN compares false with both bounds and so needs a case of its own: it is not stored.
TEST_F(StateOps, SplitRatioIsClamped) {
    const std::pair<double, std::optional<double>> rows[] = {
        {0.1, 0.25},
        {0.9, 0.75},
        {0.5, 0.5},
        {0.25, 0.25},
        {-std::numeric_limits<double>::infinity(), 0.25},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [ratio, stored] : rows) {
        SCOPED_TRACE(ratio);
        // Cleared for each row, so that the empty value expected for NaN shows that nothing was
        // written, not that an older ratio was left.
        ws(0).split_ratio.reset();
        set_split_ratio_in_state(state, "ws_a", ratio);
        EXPECT_EQ(ws(0).split_ratio, stored);
    }
    set_split_ratio_in_state(state, "ws_x", 0.5);  // nothing to change
}

// Choosing a partner turns splitMode from "single" to "horizontal", since a pair could not be
// shown in single mode. Other modes are kept, and taking the partner away does not switch back to
// "single".
TEST_F(StateOps, SplitPartnerAndTheSplitMode) {
    state.settings["splitMode"] = "single";
    set_split_tab_in_state(state, "ws_a", "a1");
    EXPECT_EQ(state.settings["splitMode"], "horizontal");
    EXPECT_EQ(ws(0).split_tab_id, "a1");
    // Choosing a partner does not move the focus from the active tab.
    EXPECT_EQ(ws(0).focused_tab_id, "a2");

    set_split_tab_in_state(state, "ws_a", std::nullopt);
    EXPECT_EQ(state.settings["splitMode"], "horizontal");
    EXPECT_EQ(ws(0).split_tab_id, std::nullopt);

    set_split_tab_in_state(state, "ws_a", "a2");  // the active tab itself
    EXPECT_EQ(ws(0).split_tab_id, std::nullopt);
    set_split_tab_in_state(state, "ws_a", "b1");  // a tab of another workspace
    EXPECT_EQ(ws(0).split_tab_id, std::nullopt);

    state.settings["splitMode"] = "single";
    // The mode is changed before the workspace is looked up, so an unknown id still has this
    // effect.
    set_split_tab_in_state(state, "ws_x", "a1");  // even without the workspace
    EXPECT_EQ(state.settings["splitMode"], "horizontal");
    state.settings["splitMode"] = "vertical";
    set_split_tab_in_state(state, "ws_a", "a1");
    EXPECT_EQ(state.settings["splitMode"], "vertical");
    state.settings.erase("splitMode");
    set_split_tab_in_state(state, "ws_a", "a1");
    // Checked with contains() because operator[] on a json that is not const would itself create
    // the key.
    EXPECT_FALSE(state.settings.contains("splitMode"));
}

// Adding a workspace also makes it active. Deleting the active one passes the role to the first
// that remains; deleting another leaves it alone.
TEST_F(StateOps, AddAndDeleteWorkspaces) {
    add_workspace_in_state(state, workspace("ws_c", {"c1"}, "c1"));
    EXPECT_EQ(state.active_workspace_id, "ws_c");
    EXPECT_EQ(state.workspaces.back().id, "ws_c");

    state.active_workspace_id = "ws_b";
    delete_workspace_in_state(state, "ws_b");
    EXPECT_EQ(state.active_workspace_id, "ws_a");  // the first remaining
    delete_workspace_in_state(state, "ws_c");
    EXPECT_EQ(state.active_workspace_id, "ws_a");

    state.workspaces.push_back(workspace("ws_a", {}));  // a duplicate id goes too
    delete_workspace_in_state(state, "ws_a");
    EXPECT_TRUE(state.workspaces.empty());
    // With no workspace left the active id must be empty, not the id of one that is gone.
    EXPECT_EQ(state.active_workspace_id, std::nullopt);
}

// A check takes time, and the proxy may have been changed meanwhile, so a result counts only if
// host and port still equal the stored ones. Failures add to health_errors; a success sets it to
// zero and stores the zone that was found.
TEST_F(StateOps, ProxyCheckOnlyForTheWorkspacesProxy) {
    ProxyConfig proxy;
    proxy.host = "proxy.example";
    proxy.port = 8080;
    proxy.timezone_manual = std::nullopt;
    ws(0).proxy = proxy;
    // The call returns whether this function gives another value after the change than before.
    // Here that value is the effective zone, so only a result that shifts the zone returns true.
    auto params = [](const Workspace& w) { return effective_timezone(w); };
    const json answer = {{"message", "refused"}};

    struct Row {
        const char* name;
        const char* host;
        std::uint16_t port;
    };
    const Row stale[] = {{"other host", "other.example", 8080},
                         {"other port", "proxy.example", 8081},
                         {"host untrimmed differs", " proxy.example", 8080}};
    for (const auto& row : stale) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(apply_proxy_check_in_state(state, "ws_a", row.host, row.port, false, std::nullopt, answer, params));
        EXPECT_FALSE(ws(0).proxy_status.has_value());
    }
    ws(1).proxy = proxy;
    ws(1).proxy->host = "   ";
    // Host and port match exactly here, yet a blank host means there is no proxy to report on.
    EXPECT_FALSE(apply_proxy_check_in_state(state, "ws_b", "   ", 8080, false, std::nullopt, answer, params));
    EXPECT_FALSE(ws(1).proxy_status.has_value());

    // Two failures in a row, then a success.
    EXPECT_FALSE(apply_proxy_check_in_state(state, "ws_a", "proxy.example", 8080, false, "Europe/Berlin", answer, params));
    // This second failure brings a null document instead of an object, which must be read without
    // an error.
    EXPECT_FALSE(apply_proxy_check_in_state(state, "ws_a", "proxy.example", 8080, false, std::nullopt, json(), params));
    ASSERT_TRUE(ws(0).proxy_status);
    EXPECT_EQ(ws(0).proxy_status->health_errors, 2u);
    EXPECT_EQ(ws(0).proxy_status->last_error, "");  // no message in the answer
    // The first failure came with a zone, "Europe/Berlin"; a failed check must not store it.
    EXPECT_EQ(ws(0).proxy->timezone, std::nullopt);

    const json ok = {{"egressIp", "203.0.113.5"}, {"egressCountry", "DE"}, {"egressCity", 7}};
    // True because the effective zone goes from none to "Europe/Berlin". The city is a number on
    // purpose, to show that members of the wrong kind are skipped one by one while the address and
    // country are still taken.
    EXPECT_TRUE(apply_proxy_check_in_state(state, "ws_a", "proxy.example", 8080, true, "Europe/Berlin", ok, params));
    const ProxyStatus& st = *ws(0).proxy_status;
    EXPECT_EQ(st.health_errors, 0u);
    EXPECT_EQ(st.last_error, std::nullopt);
    EXPECT_EQ(ws(0).proxy->timezone, "Europe/Berlin");
    EXPECT_EQ(st.timezone_detected, "Europe/Berlin");
    EXPECT_TRUE(st.override_applied);
    EXPECT_EQ(st.connection_ip, "203.0.113.5");
    EXPECT_EQ(st.country_detected, "DE");
    EXPECT_EQ(st.city_detected, std::nullopt);  // not text
    EXPECT_FALSE(st.connection_local);
    EXPECT_EQ(st.updated_at, now);

    // The same result again changes no parameter.
    EXPECT_FALSE(apply_proxy_check_in_state(state, "ws_a", "proxy.example", 8080, true, "Europe/Berlin", ok, params));
}

// The order is the manual zone, the workspace's zone, then the one found for the proxy. The first
// that is present ends the search even if it is empty, and an empty one gives no zone at all, so
// "" hides what comes after it.
TEST_F(StateOps, EffectiveTimezone) {
    struct Row {
        const char* name;
        std::optional<std::string> host, manual, workspace_tz, proxy_tz;
        std::optional<std::string> want;
    };
    // The two proxy zones count only if the host is not blank. White space here includes U+3000
    // and U+00A0, so trimming ASCII spaces alone would let "America/New_York" through in the fifth
    // row.
    const Row rows[] = {
        {"manual wins", "p", "America/New_York", "Europe/Berlin", "Asia/Tokyo", "America/New_York"},
        {"then the workspace", "p", {}, "Europe/Berlin", "Asia/Tokyo", "Europe/Berlin"},
        {"then the proxy's found zone", "p", {}, {}, "Asia/Tokyo", "Asia/Tokyo"},
        {"blank host: proxy fields ignored", " ", "America/New_York", {}, "Asia/Tokyo", {}},
        {"host of Unicode white space is blank too", "\u3000\u00a0", "America/New_York", {}, "Asia/Tokyo", {}},
        {"no proxy", {}, {}, "Europe/Berlin", {}, "Europe/Berlin"},
        {"empty manual hides the rest", "p", "", "Europe/Berlin", "Asia/Tokyo", {}},
        {"empty workspace zone hides the proxy's", "p", {}, "", "Asia/Tokyo", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Workspace w;
        // Without a host the workspace gets no proxy at all, which is a different case from a
        // proxy whose host is blank.
        if (row.host) {
            w.proxy = ProxyConfig{};
            w.proxy->host = *row.host;
            w.proxy->timezone_manual = row.manual;
            w.proxy->timezone = row.proxy_tz;
        }
        w.timezone = row.workspace_tz;
        EXPECT_EQ(effective_timezone(w), row.want);
    }
}

// A lookup of the direct connection replaces the whole status instead of updating it: the error
// count, the message and the country of the earlier proxy check must all go.
TEST_F(StateOps, EgressLookup) {
    ProxyStatus old;
    old.health_errors = 3;
    old.last_error = "x";
    old.country_detected = "DE";
    ws(0).proxy_status = old;
    const json answer = {{"timezone", "Asia/Tokyo"}, {"status", "success"}};
    apply_egress_lookup_in_state(state, "ws_a", &answer);
    // A copy, so the later lookups do not change the values checked here.
    ProxyStatus st = *ws(0).proxy_status;
    EXPECT_EQ(st.connection_ip, std::nullopt);  // no `query`
    EXPECT_EQ(st.timezone_detected, "Asia/Tokyo");
    EXPECT_EQ(st.health_errors, 0u);
    EXPECT_EQ(st.last_error, std::nullopt);
    EXPECT_EQ(st.country_detected, std::nullopt);
    EXPECT_TRUE(st.connection_local);
    EXPECT_FALSE(st.override_applied);
    EXPECT_EQ(st.updated_at, now);

    ws(0).timezone = "";  // the workspace's own zone wins, even empty
    const json with_ip = {{"query", "198.51.100.7"}, {"timezone", "Asia/Tokyo"}};
    apply_egress_lookup_in_state(state, "ws_a", &with_ip);
    EXPECT_EQ(ws(0).proxy_status->connection_ip, "198.51.100.7");
    EXPECT_EQ(ws(0).proxy_status->timezone_detected, "");

    // The empty zone would still win over the lookup, so it has to be removed before the case
    // without an answer. A null pointer stands for that case: the status is written anew with
    // neither address nor zone.
    ws(0).timezone.reset();
    apply_egress_lookup_in_state(state, "ws_a", nullptr);
    EXPECT_EQ(ws(0).proxy_status->connection_ip, std::nullopt);
    EXPECT_EQ(ws(0).proxy_status->timezone_detected, std::nullopt);
}

// The result tells whether the address left behind was a web page, not whether the new one is:
// about:blank, an internal page and an empty address all give false.
TEST_F(StateOps, Navigate) {
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        bool was_web;
        const char* want_title;
        bool favicon_cleared;
        bool want_loading;
    };
    const Row rows[] = {
        {"to the history page", "https://a.example/", "tarnix://history", true, "History", true, false},
        {"to about:blank keeps loading", "https://a.example/", "about:blank", true, "", true, true},
        {"to the new-tab page", "tarnix://settings", "about:tbrowser", false, "", true, true},
        {"to a web page: the events bring the rest", "about:blank", "https://b.example/", false, "old", false, true},
        {"from an empty address", "", "https://b.example/", false, "old", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The reference stays valid through the call, because navigating changes the tab in place
        // and does not touch the list.
        Tab& t = ws(0).tabs[0];
        t.url = row.from;
        t.title = "old";
        t.favicon = "data:image/png;base64,AA";
        t.loading = true;
        auto r = navigate_tab_in_state(state, "ws_a", "a1", row.to);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, row.was_web);
        EXPECT_EQ(t.url, row.to);
        EXPECT_EQ(t.title, row.want_title);
        EXPECT_EQ(!t.favicon.has_value(), row.favicon_cleared);
        EXPECT_EQ(t.loading, row.want_loading);
    }
    EXPECT_EQ(navigate_tab_in_state(state, "ws_x", "a1", "x").error().display(), "Tab not found");
}

// Page events give the plain address even while the source view is open. An event that equals the
// stored address without its view-source: prefix is therefore no change and the prefix stays; any
// other address replaces the whole text.
TEST_F(StateOps, AddressEvents) {
    struct Row {
        const char* name;
        const char* stored;
        const char* event;
        bool want_changed;
        const char* want_url;
    };
    const Row rows[] = {
        {"new address", "https://a.example/", "https://b.example/", true, "https://b.example/"},
        {"same address", "https://a.example/", "https://a.example/", false, "https://a.example/"},
        {"source view of the same address", "view-source:https://a.example/", "https://a.example/", false,
         "view-source:https://a.example/"},
        {"source view of another address", "view-source:https://a.example/", "https://a.example/x", true,
         "https://a.example/x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ws(0).tabs[0].url = row.stored;
        // The call reports through this argument whether the stored address changed; the tab it
        // returns is there in both cases.
        bool changed = false;
        auto copy = set_tab_url_in_state(state, "ws_a", "a1", row.event, changed);
        ASSERT_TRUE(copy);
        EXPECT_EQ(changed, row.want_changed);
        EXPECT_EQ(copy->url, row.want_url);
        EXPECT_EQ(ws(0).tabs[0].url, row.want_url);
    }
}

// Each setter changes one aspect of a tab and returns the tab as it stands afterwards, so the
// result of the history call already carries the title set just before.
TEST_F(StateOps, TabSetters) {
    ASSERT_TRUE(set_tab_muted_in_state(state, "ws_a", "a1", true));
    ASSERT_TRUE(sleep_tab_in_state(state, "ws_a", "a2"));
    auto titled = set_tab_title_in_state(state, "ws_a", "a3", "Three");
    auto history = set_tab_history_in_state(state, "ws_a", "a3", true, false);
    ASSERT_TRUE(set_tab_favicon_in_state(state, "ws_a", "a1", "data:x"));
    ASSERT_TRUE(set_tab_loading_in_state(state, "ws_a", "a1", true));
    ASSERT_TRUE(titled && history);
    EXPECT_EQ(titled->title, "Three");
    EXPECT_TRUE(history->can_go_back);
    EXPECT_EQ(history->title, "Three");
    EXPECT_TRUE(ws(0).tabs[0].muted);
    EXPECT_EQ(ws(0).tabs[0].favicon, "data:x");
    EXPECT_TRUE(ws(0).tabs[0].loading);
    EXPECT_TRUE(ws(0).tabs[1].asleep);
    EXPECT_FALSE(ws(0).tabs[1].loading);
    ASSERT_TRUE(set_tab_favicon_in_state(state, "ws_a", "a1", std::nullopt));
    EXPECT_FALSE(ws(0).tabs[0].favicon);

    // A missing workspace reads as a missing tab for these.
    EXPECT_EQ(set_tab_muted_in_state(state, "ws_x", "a1", true).error().display(), "Tab not found");
    EXPECT_EQ(sleep_tab_in_state(state, "ws_a", "b1").error().display(), "Tab not found");
    // a1 exists, but in ws_a: tabs are searched only in the workspace that is named.
    EXPECT_EQ(set_tab_title_in_state(state, "ws_b", "a1", "x").error().display(), "Tab not found");
}

// One more failure at the highest 32-bit count would wrap to 0, which would read as a healthy
// proxy, so the count stays at its maximum.
TEST_F(StateOps, FailedCheckCountSaturates) {
    ProxyConfig proxy;
    proxy.host = "proxy.example";
    proxy.port = 3128;
    ws(0).proxy = proxy;
    ProxyStatus st;
    st.health_errors = std::numeric_limits<std::uint32_t>::max();
    ws(0).proxy_status = st;
    auto params = [](const Workspace& w) { return effective_timezone(w); };
    apply_proxy_check_in_state(state, "ws_a", "proxy.example", 3128, false, std::nullopt, json::object(), params);
    EXPECT_EQ(ws(0).proxy_status->health_errors, std::numeric_limits<std::uint32_t>::max());
}
