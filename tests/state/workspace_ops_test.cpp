#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/new_tab.hpp"
#include "state/workspace_ops.hpp"
#include "util/clock.hpp"

using namespace tarnix::state;
using Id = std::optional<std::string>;

namespace {

Workspace with_tabs(const std::vector<std::string>& ids, Id active, Id split, Id focused) {
    Workspace ws;
    ws.id = "ws_1";
    for (const auto& id : ids) {
        Tab t;
        t.id = id;
        t.workspace_id = ws.id;
        ws.tabs.push_back(t);
    }
    ws.active_tab_id = std::move(active);
    ws.split_tab_id = std::move(split);
    ws.focused_tab_id = std::move(focused);
    return ws;
}

bool is_hex_id(const std::string& id, const std::string& prefix) {
    if (id.size() != prefix.size() + 33 || id.compare(0, prefix.size() + 1, prefix + "_") != 0) return false;
    for (char c : id.substr(prefix.size() + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

class FixedClock : public ::testing::Test {
protected:
    void SetUp() override { tarnix::clock::set_for_tests(1'700'000'000'000); }
    void TearDown() override { tarnix::clock::set_for_tests(std::nullopt); }
};

}  // namespace

TEST(RepairTabRefs, BrokenReferences) {
    struct Row {
        const char* name;
        std::vector<std::string> tabs;
        Id active, split, focused;
        Id want_active, want_split, want_focused;
    };
    const Row rows[] = {
        {"all in order with a split", {"a", "b", "c"}, "a", "b", "b", "a", "b", "b"},
        {"active tab gone: the last becomes active", {"a", "b", "c"}, "x", {}, {}, "c", {}, "c"},
        {"no active tab at all", {"a", "b"}, {}, {}, "a", "b", {}, "b"},
        {"no tabs clears everything", {}, "a", "b", "b", {}, {}, {}},
        {"split partner gone", {"a", "b"}, "a", "x", "b", "a", {}, "a"},
        {"split partner equal to the active tab", {"a", "b"}, "b", "b", "a", "b", {}, "b"},
        {"active gone and the split partner is the last tab", {"a", "b"}, "x", "b", "b", "b", {}, "b"},
        {"focus on a tab outside the pair stays", {"a", "b", "c"}, "a", "b", "c", "a", "b", "c"},
        {"focus on no tab falls back to active", {"a", "b"}, "a", "b", "x", "a", "b", "a"},
        {"focus unset with a split", {"a", "b"}, "a", "b", {}, "a", "b", "a"},
        {"without a split the focus is the active tab", {"a", "b", "c"}, "a", {}, "c", "a", {}, "a"},
        {"ids compared exactly", {"a", "B"}, "A", "b", {}, "B", {}, "B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Workspace ws = with_tabs(row.tabs, row.active, row.split, row.focused);
        repair_tab_refs(ws);
        EXPECT_EQ(ws.active_tab_id, row.want_active);
        EXPECT_EQ(ws.split_tab_id, row.want_split);
        EXPECT_EQ(ws.focused_tab_id, row.want_focused);
        // A second run changes nothing.
        Workspace again = ws;
        repair_tab_refs(again);
        EXPECT_EQ(again.active_tab_id, ws.active_tab_id);
        EXPECT_EQ(again.split_tab_id, ws.split_tab_id);
        EXPECT_EQ(again.focused_tab_id, ws.focused_tab_id);
        EXPECT_EQ(ws.tabs.size(), row.tabs.size());
    }
}

TEST_F(FixedClock, NewWorkspace) {
    const Workspace a = new_workspace(" Work ", "#7c5cff", "briefcase");
    const Workspace b = new_workspace("", "", "");
    EXPECT_TRUE(is_hex_id(a.id, "ws")) << a.id;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.partition, "persist:" + a.id);
    EXPECT_EQ(a.name, " Work ");
    EXPECT_EQ(a.color, "#7c5cff");
    EXPECT_EQ(a.icon, "briefcase");
    ASSERT_TRUE(a.fingerprint.has_value());
    EXPECT_TRUE(a.fingerprint->block_web_rtc);
    EXPECT_TRUE(a.fingerprint->canvas_noise);
    EXPECT_FALSE(a.muted || a.incognito);
    EXPECT_FALSE(a.timezone || a.locale || a.proxy || a.proxy_status || a.active_tab_id || a.focused_tab_id ||
                 a.split_tab_id || a.split_ratio || a.linked_profile);
    EXPECT_TRUE(a.tabs.empty() && a.groups.empty() && a.archived_tabs.empty() && a.pinned_app_urls.empty() &&
                a.extra.empty());
    EXPECT_EQ(a.created_at, 1'700'000'000'000);
}

TEST(UnarchiveTab, MovesTheTabBack) {
    Workspace ws = with_tabs({"a"}, "a", {}, "a");
    TabGroup group;
    group.id = "grp_1";
    ws.groups.push_back(group);
    ArchivedTab kept_group;
    kept_group.id = "t1";
    kept_group.url = "https://one.example/";
    kept_group.title = "One";
    kept_group.favicon = "data:image/png;base64,AA";
    kept_group.group_id = "grp_1";
    kept_group.muted = true;
    ArchivedTab lost_group;
    lost_group.id = "t2";
    lost_group.url = "https://two.example/";
    lost_group.title = "Two";
    lost_group.group_id = "grp_gone";
    ws.archived_tabs = {kept_group, lost_group};

    EXPECT_FALSE(unarchive_tab(ws, "nope", 99));
    EXPECT_EQ(ws.tabs.size(), 1u);
    EXPECT_EQ(ws.archived_tabs.size(), 2u);

    ASSERT_TRUE(unarchive_tab(ws, "t2", 99));
    ASSERT_TRUE(unarchive_tab(ws, "t1", 100));
    EXPECT_TRUE(ws.archived_tabs.empty());
    ASSERT_EQ(ws.tabs.size(), 3u);
    const Tab& two = ws.tabs[1];
    EXPECT_EQ(two.id, "t2");
    EXPECT_EQ(two.group_id, std::nullopt);  // its group was deleted
    EXPECT_EQ(two.workspace_id, "ws_1");
    EXPECT_TRUE(two.asleep);
    EXPECT_EQ(two.last_active_at, 99);
    const Tab& one = ws.tabs[2];
    EXPECT_EQ(one.url, "https://one.example/");
    EXPECT_EQ(one.title, "One");
    EXPECT_EQ(one.favicon, "data:image/png;base64,AA");
    EXPECT_EQ(one.group_id, "grp_1");
    EXPECT_TRUE(one.muted);
    EXPECT_FALSE(one.loading || one.pinned || one.can_go_back || one.can_go_forward);
    EXPECT_EQ(ws.active_tab_id, "a");  // not made active here
}

TEST_F(FixedClock, NewTabTitles) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "New Tab"},
        {"about:blank", "New Tab"},
        {"about:tbrowser", "New Tab"},
        {"ABOUT:BLANK", "ABOUT:BLANK"},
        {"https://example.com/a", "https://example.com/a"},
        {"tarnix://downloads", "Downloads"},
        {"tarnix://settings/privacy", "Settings"},
        {" https://x.example ", " https://x.example "},
    };
    for (const auto& [address, title] : rows) {
        SCOPED_TRACE(address);
        const Tab t = new_tab("ws_1", address);
        EXPECT_TRUE(is_hex_id(t.id, "tab")) << t.id;
        EXPECT_EQ(t.id[4 + 12], '4');
        EXPECT_NE(std::string("89ab").find(t.id[4 + 16]), std::string::npos);
        EXPECT_EQ(t.workspace_id, "ws_1");
        EXPECT_EQ(t.url, address);
        EXPECT_EQ(t.title, title);
        EXPECT_FALSE(t.favicon || t.group_id);
        EXPECT_FALSE(t.loading || t.pinned || t.muted || t.asleep || t.can_go_back || t.can_go_forward);
        EXPECT_EQ(t.last_active_at, 1'700'000'000'000);
    }
    EXPECT_NE(new_tab("w", "").id, new_tab("w", "").id);
}
