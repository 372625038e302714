/*
 * Calls the shield and permission methods by name on a FakeHost and compares the answer with two
 * other views: the JSON stored in the workspace's extra map and the states published to the shell
 * window. Each test builds its own host, so publish counts start at zero. Within a test the calls
 * build on one another, and their order is part of what is checked.
 */
#include <gtest/gtest.h>

#include "support.hpp"

using namespace tarnix;
using namespace tarnix::bridge;
using tarnix::bridge::testing::call;
using tarnix::bridge::testing::FakeHost;
using tarnix::bridge::testing::populated_state;

namespace {

// Swaps in the whole state without publishing it, so published() later holds only what a test
// itself caused.
std::shared_ptr<FakeHost> host_with_two_workspaces() {
    auto host = std::make_shared<FakeHost>();
    host->with_state([](state::AppState& s) { s = populated_state(2, 2); });
    return host;
}

// Searches a snapshot, not the live state. A missing workspace and a missing key both give JSON
// null, so a stored empty array can still be told from no entry at all.
Json extra(FakeHost& host, const std::string& ws, const std::string& key) {
    auto s = host.snapshot_state();
    for (const auto& w : s.workspaces)
        if (w.id == ws) {
            auto it = w.extra.find(key);
            return it == w.extra.end() ? Json() : it->second;
        }
    return Json();
}

// The complete rule set expected when neither defaults nor a site entry exist. It is compared as a
// whole object, so a rule added to the bridge must be added here too.
const Json builtin_rules = {{"blockAutoplay", true},     {"blockMedia", false},  {"blockPopups", true},
                            {"blockScripts", false},     {"blockThirdPartyCookies", false},
                            {"fingerprint", "standard"}, {"forgetful", false},   {"httpsUpgrade", false},
                            {"shieldsDown", false}};

}  // namespace

TEST(ShieldMethods, RulesOfASiteWithoutEntries) {
    auto host = host_with_two_workspaces();
    // Reading an unknown workspace succeeds with the built-in rules, whereas the changing methods
    // fail on one.
    for (const char* ws : {"ws_1", "ws_nope"}) {
        auto answer = call(host, "getShieldRules", {ws, "https://a.example"});
        ASSERT_TRUE(answer.ok) << answer.value;
        EXPECT_EQ(answer.value, (Json{{"defaults", builtin_rules}, {"effective", builtin_rules}, {"siteOverride", nullptr}}));
    }
    EXPECT_TRUE(host->published().empty()) << "reading publishes nothing";
}

TEST(ShieldMethods, SiteRulesMergeAndEveryChangePublishesOnce) {
    auto host = host_with_two_workspaces();
    const std::string site = "https://a.example";
    auto answer = call(host, "setSiteShieldRules", {"ws_1", site, Json{{"blockScripts", true}, {"forgetful", nullptr}}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.is_null());
    // This null removes the stored blockScripts, while the null for forgetful in the first patch,
    // which had no entry to merge into, was kept. What remains is forgetful null and shieldsDown
    // true.
    answer = call(host, "setSiteShieldRules", {"ws_1", site, Json{{"shieldsDown", true}, {"blockScripts", nullptr}}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(extra(*host, "ws_1", "siteShields"),
              (Json::array({{{"origin", site}, {"rules", {{"forgetful", nullptr}, {"shieldsDown", true}}}}})));

    auto rules = call(host, "getShieldRules", {"ws_1", site}).value;
    EXPECT_EQ(rules["siteOverride"], (Json{{"forgetful", nullptr}, {"shieldsDown", true}}));
    EXPECT_EQ(rules["effective"]["shieldsDown"], true);
    // A null override takes the key out of the effective rules; it does not fall back to the
    // default of false.
    EXPECT_FALSE(rules["effective"].contains("forgetful"));
    // Origins are compared exactly.
    EXPECT_TRUE(call(host, "getShieldRules", {"ws_1", site + "/"}).value["siteOverride"].is_null());

    auto states = host->published();
    ASSERT_EQ(states.size(), 2u);
    // Index 1 is the publish after the second change, and workspace 0 is ws_1. The stored entry
    // shows up there as a direct member of the workspace.
    EXPECT_EQ(states[1]["workspaces"][0]["siteShields"], extra(*host, "ws_1", "siteShields"));

    answer = call(host, "resetSiteShield", {"ws_1", site});
    ASSERT_TRUE(answer.ok);
    // Removing the last site leaves an empty array behind, not a missing key.
    EXPECT_EQ(extra(*host, "ws_1", "siteShields"), Json::array());
    EXPECT_EQ(host->published().size(), 3u);
}

TEST(ShieldMethods, AMissingWorkspaceFailsAndStillPublishes) {
    auto host = host_with_two_workspaces();
    struct Row {
        const char* method;
        Args args;
    };
    const Row rows[] = {
        {"setSiteShieldRules", {"ws_9", "https://a.example", Json::object()}},
        {"resetSiteShield", {"ws_9", "https://a.example"}},
        {"setShieldDefaults", {"ws_9", Json{{"blockScripts", true}}}},
        {"setSitePermission", {"ws_9", "https://a.example", "camera", "allow"}},
    };
    // Raised before each comparison, so the four failing rows expect 1, 2, 3 and 4 published
    // states.
    std::size_t published = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        auto answer = call(host, row.method, row.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "Workspace not found");
        EXPECT_EQ(host->published().size(), ++published);
    }
}

TEST(ShieldMethods, DefaultsReachThePagePolicy) {
    auto host = host_with_two_workspaces();
    // Publishing once up front keeps any refresh caused by the initial state out of the count; the
    // change below must then add exactly one.
    host->publish_state();
    int before = host->shield_refreshes;
    ASSERT_TRUE(call(host, "setShieldDefaults", {"ws_2", Json{{"blockScripts", true}}}).ok);
    EXPECT_EQ(host->shield_refreshes, before + 1);
    EXPECT_EQ(call(host, "getShieldRules", {"ws_2", "https://b.example"}).value["defaults"]["blockScripts"], true);
    // The same defaults again change nothing the pages read.
    ASSERT_TRUE(call(host, "setShieldDefaults", {"ws_2", Json{{"blockScripts", true}}}).ok);
    EXPECT_EQ(host->shield_refreshes, before + 1);
    // A patch that is not an object reads as {}.
    ASSERT_TRUE(call(host, "setShieldDefaults", {"ws_2", "nonsense"}).ok);
    EXPECT_EQ(extra(*host, "ws_2", "shieldDefaults"), (Json{{"blockScripts", true}}));
}

TEST(ShieldMethods, PermissionDecisions) {
    auto host = host_with_two_workspaces();
    const std::string site = "https://a.example";
    // Returns the workspace's whole permission list after the decision, so each expectation also
    // shows what became of the earlier ones.
    auto decide = [&](const char* permission, const char* decision) {
        auto answer = call(host, "setSitePermission", {"ws_1", site, permission, decision});
        EXPECT_TRUE(answer.ok) << answer.value;
        return extra(*host, "ws_1", "sitePermissions");
    };
    EXPECT_EQ(decide("camera", "deny"),
              (Json::array({{{"allow", Json::array()}, {"deny", {"camera"}}, {"origin", site}}})));
    // Allowing moves camera out of the deny list, so it never stands in both.
    EXPECT_EQ(decide("camera", "allow"),
              (Json::array({{{"allow", {"camera"}}, {"deny", Json::array()}, {"origin", site}}})));
    EXPECT_EQ(decide("camera", "Allow"), Json::array()) << "only the exact decisions count; the empty entry goes";
}
