#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "record_forms.hpp"
#include "state/workspace.hpp"

using namespace tarnix::state;
using nlohmann::json;

namespace {
Workspace full_workspace() {
    Workspace ws;
    ws.id = "ws_0123456789abcdef0123456789abcdef";
    ws.name = kAwkwardText;
    ws.color = "#7c5cff";
    ws.icon = "briefcase";
    ws.partition = "persist:" + ws.id;
    ws.muted = true;
    ws.timezone = "Europe/Berlin";
    ws.locale = "de-DE";
    ws.fingerprint = Fingerprint{true, false};
    ws.proxy = ProxyConfig{"http", "proxy.example", 3128, "u", "p", std::nullopt, "Europe/Berlin"};
    ws.proxy_status = ProxyStatus{};
    ws.pinned_app_urls = {"https://mail.example/", "https://chat.example/"};
    ws.active_tab_id = "tab_a";
    ws.focused_tab_id = "tab_a";
    ws.split_tab_id = "tab_b";
    ws.split_ratio = 0.3;
    Tab a;
    a.id = "tab_a";
    a.workspace_id = ws.id;
    Tab b = a;
    b.id = "tab_b";
    b.group_id = "grp_1";
    ws.tabs = {a, b};
    ws.groups = {TabGroup{"grp_1", ws.id, "Work", "#ff0000", false}};
    ws.created_at = 1767139200000;
    ws.linked_profile = json::parse(R"({"accountEmail":"a@example.com","n":[1,2.5,null]})");
    ws.archived_tabs = {ArchivedTab{"tab_c", "https://c.example/", "C", std::nullopt, std::nullopt, false, 5}};
    ws.extra["siteShields"] = json::parse(R"([{"origin":"https://a.example","rules":{"blockScripts":true}}])");
    ws.extra["avatar"] = nullptr;
    ws.extra["dns"] = json::parse(R"({"mode":"custom","customUrl":"https://dns.example/q"})");
    return ws;
}
}  // namespace

TEST(Workspace, RoundTripThroughBothForms) {
    expect_round_trips(full_workspace());
    expect_round_trips(Workspace{});
}

TEST(Workspace, EmptyObjectReadsDefaults) {
    auto ws = workspace_from_json_text("{}");
    ASSERT_TRUE(ws);
    EXPECT_EQ(*ws, Workspace{});
    EXPECT_EQ(workspace_from_json_value(json::object()).value(), Workspace{});
}

TEST(Workspace, NullableAndNonNullableFields) {
    EXPECT_EQ(workspace_from_json_text(R"({"name":null})").error().display(),
              "invalid type: null, expected a string at line 1 column 12");
    EXPECT_FALSE(workspace_from_json_text(R"({"timezone":null})").value().timezone);
    EXPECT_FALSE(workspace_from_json_text(R"({"proxy":null})").value().proxy);
    EXPECT_FALSE(workspace_from_json_text(R"({"linkedProfile":null})").value().linked_profile);
    EXPECT_FALSE(workspace_from_json_value(json::parse(R"({"tabs":null})")));
    EXPECT_EQ(workspace_from_json_value(json::parse(R"({"createdAt":1.5})")).error().display(),
              "invalid type: floating point `1.5`, expected i64");
}

TEST(Workspace, SplitRatioIsWrittenInShortestFloatForm) {
    auto ws = workspace_from_json_text(R"({"splitRatio":1})");
    ASSERT_TRUE(ws);
    ASSERT_TRUE(ws->split_ratio);
    EXPECT_EQ(*ws->split_ratio, 1.0);
    std::string text;
    workspace_to_json_text(*ws, text);
    EXPECT_NE(text.find(R"("splitRatio":1.0,)"), std::string::npos) << text;

    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Workspace w;
        w.split_ratio = bad;
        const std::string t = to_text(w);
        EXPECT_NE(t.find(R"("splitRatio":null,)"), std::string::npos) << t;
        EXPECT_TRUE(to_value(w)["splitRatio"].is_null());
    }
}

TEST(Workspace, UnknownKeysAreKeptInKeyOrderAfterTheFields) {
    auto ws = workspace_from_json_text(R"({"zeta":1,"useTor":false,"Name":"x","avatar":null,"mirrorOf":"ws_2"})");
    ASSERT_TRUE(ws) << ws.error().display();
    EXPECT_EQ(ws->name, "");
    ASSERT_EQ(ws->extra.size(), 5u);
    EXPECT_TRUE(ws->extra.at("avatar").is_null());
    const std::string text = to_text(*ws);
    const std::string tail = R"("archivedTabs":[],"Name":"x","avatar":null,"mirrorOf":"ws_2","useTor":false,"zeta":1})";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.rfind(R"({"id":"",)", 0), 0u);

    // The value form interleaves them by key.
    EXPECT_EQ(workspace_from_json_value(json::parse(text)).value(), *ws);
}

TEST(Workspace, ValueFormListsKeysSorted) {
    const std::string sorted = workspace_to_json_value(Workspace{}).dump();
    EXPECT_EQ(sorted.rfind(R"({"activeTabId":null,"archivedTabs":[],)", 0), 0u) << sorted;
    EXPECT_NE(sorted.find(R"("timezone":null})"), std::string::npos) << sorted;
    std::string text;
    workspace_to_json_text(Workspace{}, text);
    EXPECT_NE(text.find(R"("archivedTabs":[]})"), std::string::npos) << text;
}

TEST(Workspace, DuplicateKeysInText) {
    EXPECT_FALSE(workspace_from_json_text(R"({"name":"a","name":"b"})"));
    auto ws = workspace_from_json_text(R"({"dns":1,"dns":{"mode":"off"}})");
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->extra.at("dns"), json::parse(R"({"mode":"off"})"));
}

TEST(Workspace, ABadTabFailsTheWholeWorkspace) {
    EXPECT_EQ(workspace_from_json_text(R"({"tabs":[{"id":"a"},{"id":"b"},{"muted":"x"}]})").error().display(),
              "invalid type: string \"x\", expected a boolean at line 1 column 43");
}

TEST(Workspace, CollectShields) {
    Workspace a;
    a.id = "ws_a";
    a.extra["siteShields"] = json::parse(R"([
        {"origin":"https://one.example","rules":{"blockScripts":true}},
        {"origin":"https://two.example"},
        {"origin":"https://three.example","rules":[]},
        {"origin":5,"rules":{}},
        "text",
        {"origin":"https://four.example","rules":{"httpsUpgrade":false}}])");
    a.extra["shieldDefaults"] = json::parse(R"({"blockPopups":true})");
    Workspace b;
    b.id = "ws_b";
    b.extra["siteShields"] = json::parse(R"({"origin":"https://x.example","rules":{}})");
    b.extra["shieldDefaults"] = "text";
    Workspace b_again;
    b_again.id = "ws_b";
    b_again.extra["shieldDefaults"] = json::parse(R"({"blockMedia":true})");
    Workspace none;
    none.id = "ws_c";

    const auto table = collect_workspace_shields({a, b, none, b_again});
    ASSERT_EQ(table.size(), 3u);
    const auto& sa = table.at("ws_a");
    EXPECT_EQ(sa.shield_defaults, json::parse(R"({"blockPopups":true})"));
    ASSERT_EQ(sa.site_shields.size(), 2u);
    EXPECT_EQ(sa.site_shields[0].first, "https://one.example");
    EXPECT_EQ(sa.site_shields[1].first, "https://four.example");
    EXPECT_EQ(sa.site_shields[1].second, json::parse(R"({"httpsUpgrade":false})"));
    EXPECT_EQ(table.at("ws_b").shield_defaults, json::parse(R"({"blockMedia":true})"));
    EXPECT_TRUE(table.at("ws_b").site_shields.empty());
    EXPECT_EQ(table.at("ws_c").shield_defaults, json::object());
}

TEST(Workspace, ShieldsOfAnObjectOrTextAreEmpty) {
    Workspace w;
    w.id = "w";
    w.extra["siteShields"] = json::parse(R"({"origin":"https://x.example","rules":{}})");
    w.extra["shieldDefaults"] = "text";
    const auto table = collect_workspace_shields({w});
    EXPECT_TRUE(table.at("w").site_shields.empty());
    EXPECT_TRUE(table.at("w").shield_defaults.is_object());
    EXPECT_TRUE(table.at("w").shield_defaults.empty());
}

TEST(Workspace, AKeptKeyNeverShadowsAField) {
    Workspace ws;
    ws.name = "real";
    ws.extra["name"] = "shadow";
    const std::string text = to_text(ws);
    EXPECT_EQ(text.find("shadow"), std::string::npos) << text;
    EXPECT_EQ(to_value(ws)["name"], "real");
}
