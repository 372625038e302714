#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record_forms.hpp"
#include "state/tab.hpp"

using namespace tarnix::state;
using nlohmann::json;

namespace {
Tab full_tab() {
    Tab t;
    t.id = "tab_0123456789abcdef0123456789abcdef";
    t.workspace_id = "ws_1";
    t.url = "https://example.com/?q=\"x\"";
    t.title = kAwkwardText;
    t.favicon = "data:image/png;base64,AAAA";
    t.loading = true;
    t.pinned = true;
    t.muted = false;
    t.asleep = true;
    t.group_id = "grp_1";
    t.can_go_back = true;
    t.can_go_forward = false;
    t.last_active_at = -9223372036854775807 - 1;
    return t;
}
}  // namespace

TEST(TabRecords, RoundTripThroughBothForms) {
    expect_round_trips(full_tab());
    expect_round_trips(Tab{});
    expect_round_trips(TabGroup{"grp_1", "ws_1", kAwkwardText, "#7c5cff", true});
    expect_round_trips(ArchivedTab{"tab_1", "https://a.example/", "A", std::nullopt, "grp_2", true, 1767139200000});
}

TEST(TabRecords, KeyOrderOfBothForms) {
    Tab t;
    t.id = "t";
    EXPECT_EQ(to_text(t),
              R"({"id":"t","workspaceId":"","url":"","title":"","favicon":null,"loading":false,"pinned":false,)"
              R"("muted":false,"asleep":false,"groupId":null,"canGoBack":false,"canGoForward":false,"lastActiveAt":0})");
    const std::string sorted = to_value(t).dump();
    EXPECT_EQ(sorted.rfind(R"({"asleep":)", 0), 0u) << sorted;
    EXPECT_NE(sorted.find(R"("workspaceId":""})"), std::string::npos) << sorted;
}

TEST(TabRecords, MissingFieldsTakeDefaults) {
    auto only_id = tab_from_json_text(R"({"id":"tab_x"})");
    ASSERT_TRUE(only_id);
    Tab expected;
    expected.id = "tab_x";
    EXPECT_EQ(*only_id, expected);
    EXPECT_EQ(tab_from_json_value(json::object()).value(), Tab{});

    // Keys are matched exactly: a capital first letter is another key.
    auto capital = tab_from_json_text(R"({"Pinned":true,"Title":"x"})");
    ASSERT_TRUE(capital);
    EXPECT_FALSE(capital->pinned);
    EXPECT_EQ(capital->title, "");

    auto group = tab_group_from_json_text(R"(["g","w","n"])");
    ASSERT_TRUE(group);
    EXPECT_EQ(*group, (TabGroup{"g", "w", "n", "", false}));
    EXPECT_EQ(tab_group_from_json_value(json::parse(R"(["a","b","c","d",true,5])")).error().display(),
              "invalid length 6, expected fewer elements in array");
}

TEST(TabRecords, NoneAndEmptyTextAreDifferent) {
    auto t = tab_from_json_text(R"({"groupId":null,"favicon":""})");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->group_id.has_value());
    ASSERT_TRUE(t->favicon.has_value());
    EXPECT_EQ(*t->favicon, "");
    std::string text;
    tab_to_json_text(*t, text);
    EXPECT_NE(text.find(R"("favicon":"")"), std::string::npos);
    EXPECT_NE(text.find(R"("groupId":null)"), std::string::npos);
}

TEST(TabRecords, TimeRange) {
    EXPECT_EQ(tab_from_json_text(R"({"lastActiveAt":9223372036854775807})").value().last_active_at,
              9223372036854775807);
    EXPECT_EQ(tab_from_json_text(R"({"lastActiveAt":-9223372036854775808})").value().last_active_at,
              -9223372036854775807 - 1);
    EXPECT_FALSE(tab_from_json_text(R"({"lastActiveAt":9223372036854775808})"));
    EXPECT_FALSE(tab_from_json_value(json::parse(R"({"lastActiveAt":9223372036854775808})")));
}

TEST(TabRecords, ReadsInsideALargerDocument) {
    TextReader reader(R"( {"id":"a"} , rest)");
    Tab t;
    ASSERT_TRUE(tab_from_json_text(reader, t));
    EXPECT_EQ(t.id, "a");
    char c;
    ASSERT_TRUE(reader.peek_ws(c));
    EXPECT_EQ(c, ',');
}
