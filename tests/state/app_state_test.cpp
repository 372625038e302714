/*
 * Checks the two JSON forms of the whole application state: text written straight into a string,
 * and a JSON value. One populated sample feeds both, and the tests compare the forms with each
 * other and with those of the single records inside. Key order is the intended difference: the
 * text follows field order, the value is sorted.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "state/settings.hpp"

using namespace tarnix::state;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string text_of(const AppState& s) {
    std::string out = "prefix:";  // the writer appends
    app_state_to_json_text(s, out);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The 7 below is the length of that prefix.
    EXPECT_EQ(out.rfind("prefix:", 0), 0u);
    return out.substr(7);
}

// Builds a state with text that needs escaping, non-ASCII letters, a null extra field and an
// active workspace that is not the first. Callers get a fresh, equal copy on every call.
AppState sample() {
    AppState s;
    s.settings = default_settings();
    Workspace a;
    a.id = "ws_a";
    a.name = "Work \"A\"\n";
    a.split_ratio = 1.0;
    a.extra["zeta"] = 1;
    a.extra["avatar"] = nullptr;
    Tab t;
    t.id = "tab_1";
    t.workspace_id = "ws_a";
    t.title = "Grüße";
    t.favicon = "";
    a.tabs.push_back(t);
    a.active_tab_id = "tab_1";
    Workspace b;
    b.id = "ws_b";
    s.workspaces = {a, b};
    s.active_workspace_id = "ws_b";
    Boost boost;
    boost.id = "boost_1";
    boost.enabled = true;
    s.boosts.push_back(boost);
    return s;
}

}  // namespace

TEST(AppStateJson, TextFormInFieldOrder) {
    const std::string text = text_of(sample());
    EXPECT_EQ(text.find(' '), text.find("Work") + 4);  // the only blank is inside the name: compact
    // The ordered type keeps keys as they stood in the text; plain `json` would sort them and hide
    // a wrong order.
    const ordered_json parsed = ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"workspaces", "activeWorkspaceId", "settings", "boosts"}));
    // Each record in its own text form, settings sorted.
    std::string first_workspace;
    workspace_to_json_text(sample().workspaces[0], first_workspace);
    // The record must appear verbatim at offset 15, straight after the opening of the array.
    EXPECT_EQ(text.find(first_workspace), std::string(R"({"workspaces":[)").size());
    EXPECT_NE(text.find(R"("settings":{"activePanel":"tabs",)"), std::string::npos);
    EXPECT_EQ(parsed["activeWorkspaceId"], "ws_b");
}

TEST(AppStateJson, BothFormsCarryTheSameDocument) {
    const AppState s = sample();
    const json value = app_state_to_json_value(s);
    // Objects compare by content, so the differing key order of the two forms doesn't matter here.
    EXPECT_EQ(json::parse(text_of(s)), value);
    // The value form lists its keys sorted: activeWorkspaceId first, workspaces last.
    const std::string dumped = value.dump();
    EXPECT_EQ(dumped.rfind(R"({"activeWorkspaceId":"ws_b","boosts":[)", 0), 0u);
    EXPECT_LT(dumped.find(R"("settings":)"), dumped.find(R"("workspaces":)"));
    EXPECT_EQ(value["workspaces"][0], workspace_to_json_value(s.workspaces[0]));
    EXPECT_EQ(value["boosts"][0], boost_to_json_value(s.boosts[0]));
}

TEST(AppStateJson, EmptyState) {
    AppState s;
    EXPECT_EQ(text_of(s), R"({"workspaces":[],"activeWorkspaceId":null,"settings":{},"boosts":[]})");
    EXPECT_EQ(app_state_to_json_value(s).dump(),
              R"({"activeWorkspaceId":null,"boosts":[],"settings":{},"workspaces":[]})");
}
