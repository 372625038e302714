/*
 * Runs the shield and site permission operations on a whole AppState, where they find a workspace
 * by id and keep their data in its extra map under shieldDefaults, siteShields and
 * sitePermissions. Changes are made through the setters and then read back, partly through
 * get_shield_rules and partly straight from extra. The finer merge rules are left to the tests of
 * the functions that work on bare JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"
#include "state/shield_ops.hpp"
#include "state/shield_rules.hpp"

using namespace tarnix::state;
using nlohmann::json;

namespace {

// The smallest state these operations work on: default settings, from which the built-in rules are
// derived, and one workspace whose extra map is still empty.
AppState one_workspace() {
    AppState s;
    s.settings = default_settings();
    Workspace ws;
    ws.id = "ws_a";
    s.workspaces.push_back(ws);
    return s;
}

}  // namespace

TEST(ShieldOps, ChangesLandInTheWorkspacesExtraKeys) {
    AppState s = one_workspace();
    ASSERT_TRUE(set_site_shield_rules(s, "ws_a", "https://a.example", {{"blockScripts", true}}));
    ASSERT_TRUE(set_shield_defaults(s, "ws_a", {{"blockMedia", true}}));
    ASSERT_TRUE(set_site_permission(s, "ws_a", "https://a.example", "camera", "deny"));

    const json rules = get_shield_rules(s, "ws_a", "https://a.example");
    EXPECT_EQ(rules["defaults"]["blockMedia"], true);
    EXPECT_EQ(rules["effective"]["blockScripts"], true);
    // blockMedia was set only as a workspace default, so effective joins both layers while
    // siteOverride holds just the site's own rules.
    EXPECT_EQ(rules["effective"]["blockMedia"], true);
    EXPECT_EQ(rules["siteOverride"], (json{{"blockScripts", true}}));
    EXPECT_EQ(json(s.workspaces[0].extra.at("sitePermissions")),
              json::parse(R"([{"allow":[],"deny":["camera"],"origin":"https://a.example"}])"));

    ASSERT_TRUE(reset_site_shield(s, "ws_a", "https://a.example"));
    EXPECT_EQ(get_shield_rules(s, "ws_a", "https://a.example")["siteOverride"], nullptr);
    ASSERT_TRUE(remove_site_entry(s, "ws_a", "sitePermissions", "https://a.example"));
    // Removing the last entry leaves an empty array; the key itself stays.
    EXPECT_EQ(json(s.workspaces[0].extra.at("sitePermissions")), json::array());
}

TEST(ShieldOps, ChangingOperationsLeaveTheKeyPresent) {
    AppState s = one_workspace();
    ASSERT_TRUE(reset_site_shield(s, "ws_a", "https://nothing.example"));
    EXPECT_EQ(json(s.workspaces[0].extra.at("siteShields")), json::array());
    // A reset for an origin without an entry must not leave an entry with two empty lists behind.
    ASSERT_TRUE(set_site_permission(s, "ws_a", "o", "camera", "reset"));
    EXPECT_EQ(json(s.workspaces[0].extra.at("sitePermissions")), json::array());
}

TEST(ShieldOps, MissingWorkspace) {
    AppState s = one_workspace();
    const std::string missing = "Workspace not found";
    EXPECT_EQ(set_site_shield_rules(s, "ws_x", "o", json::object()).error().display(), missing);
    EXPECT_EQ(reset_site_shield(s, "ws_x", "o").error().display(), missing);
    EXPECT_EQ(remove_site_entry(s, "ws_x", "sitePermissions", "o").error().display(), missing);
    EXPECT_EQ(set_shield_defaults(s, "ws_x", json::object()).error().display(), missing);
    EXPECT_EQ(set_site_permission(s, "ws_x", "o", "camera", "allow").error().display(), missing);
    // The failed calls must leave no trace, not even an empty key in the one workspace that
    // exists.
    EXPECT_TRUE(s.workspaces[0].extra.empty());
    // Reading answers the rules of the settings.
    const json rules = get_shield_rules(s, "ws_x", "o");
    EXPECT_EQ(rules["defaults"], builtin_shield_rules(s.settings));
    EXPECT_EQ(rules["effective"], rules["defaults"]);
    EXPECT_EQ(rules["siteOverride"], nullptr);
}

TEST(ShieldOps, FirstWorkspaceWithTheIdIsChanged) {
    AppState s = one_workspace();
    // push_back of an element of the same vector is allowed even if it reallocates. The copy has
    // the same id, and the change must reach only the earlier of the two.
    s.workspaces.push_back(s.workspaces[0]);
    ASSERT_TRUE(set_shield_defaults(s, "ws_a", {{"blockScripts", true}}));
    EXPECT_TRUE(s.workspaces[0].extra.contains("shieldDefaults"));
    EXPECT_FALSE(s.workspaces[1].extra.contains("shieldDefaults"));
}
