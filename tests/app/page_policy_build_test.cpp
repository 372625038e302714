/*
 * Checks how build_page_policy turns workspaces, settings and boosts into one policy value, and
 * when a PagePolicyLock reports that value as changed. Two small builders make the input state.
 * The first tests look at the built policy directly, mainly at which malformed input is dropped.
 * The later ones pass policies to replace(), whose result says whether the new policy differs from
 * the one held before.
 */
#include <gtest/gtest.h>

#include "app/publication/page_policy_build.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// A null argument leaves its key out of extra, so a test can tell an absent entry from a present
// but malformed one such as "not a list".
state::Workspace workspace(std::string id, json site_shields = nullptr, json shield_defaults = nullptr) {
    state::Workspace ws;
    ws.id = std::move(id);
    if (!site_shields.is_null()) ws.extra["siteShields"] = std::move(site_shields);
    if (!shield_defaults.is_null()) ws.extra["shieldDefaults"] = std::move(shield_defaults);
    return ws;
}

state::Boost boost(std::string id, bool enabled) {
    state::Boost b;
    b.id = std::move(id);
    b.enabled = enabled;
    return b;
}

}  // namespace

TEST(BuildPagePolicy, OneEntryPerWorkspaceWithItsWellFormedSiteRules) {
    // Six entries, of which two survive: the others lack rules, have a number as origin, have text
    // as rules, or are no object at all. The good ones stand first and last, so a bad entry must
    // not end the reading.
    json sites = json::array({
        {{"origin", "https://a.example"}, {"rules", {{"blockScripts", true}}}},
        {{"origin", "https://no-rules.example"}},
        {{"origin", 5}, {"rules", json::object()}},
        {{"origin", "https://text-rules.example"}, {"rules", "x"}},
        "stray",
        {{"origin", "https://b.example"}, {"rules", {{"shieldsDown", true}}}},
    });
    // The id ws_1 comes twice, the second time with an empty list. The checks below still find two
    // rules and the defaults under it, so the first workspace with an id wins.
    auto policy = app::build_page_policy(
        {workspace("ws_1", sites, {{"httpsUpgrade", true}}), workspace("ws_2", "not a list", "not an object"),
         workspace("ws_1", json::array())},
        state::default_settings(), {});
    ASSERT_EQ(policy.workspaces.size(), 2u);
    const auto& one = policy.workspaces.at("ws_1");
    ASSERT_EQ(one.site_rules.size(), 2u);
    EXPECT_EQ(one.site_rules[0].first, "https://a.example");
    EXPECT_EQ(one.site_rules[1].first, "https://b.example");
    EXPECT_EQ(one.shield_defaults, (json{{"httpsUpgrade", true}}));
    const auto& two = policy.workspaces.at("ws_2");
    EXPECT_TRUE(two.site_rules.empty());
    EXPECT_EQ(two.shield_defaults, json::object());
}

TEST(BuildPagePolicy, EnabledBoostsInOrderAndTheSettingsParts) {
    json settings = state::default_settings();
    settings["httpsOnlyMode"] = "true";  // text, not the flag
    settings["blockPopups"] = "false";   // text: the default holds
    settings["videoAutoplayMode"] = "Allow";
    auto policy = app::build_page_policy({}, settings, {boost("b1", true), boost("b2", false), boost("b3", true)});
    ASSERT_EQ(policy.boosts.size(), 2u);
    EXPECT_EQ(policy.boosts[0].id, "b1");
    EXPECT_EQ(policy.boosts[1].id, "b3");
    EXPECT_FALSE(policy.defaults.https_upgrade);
    EXPECT_TRUE(policy.defaults.block_popups);
    // "Allow" with a capital letter does not turn autoplay blocking off.
    EXPECT_TRUE(policy.defaults.block_autoplay);
    EXPECT_TRUE(policy.ad_blocking_default);
}

// What a publication compares: any change of a part the pages read is a change.
TEST(BuildPagePolicy, ReplacingReportsChangesOfEveryPart) {
    json settings = state::default_settings();
    std::vector<state::Workspace> workspaces{workspace("ws_1")};
    std::vector<state::Boost> boosts{boost("b1", false)};
    address::PagePolicyLock lock;
    lock.replace(app::build_page_policy(workspaces, settings, boosts));
    EXPECT_FALSE(lock.replace(app::build_page_policy(workspaces, settings, boosts))) << "same state, no change";

    // Applies one edit to copies, notes whether the policy differs, then puts the baseline back.
    // Without that second replace() the next edit would be compared with the previous one.
    auto changed = [&](auto edit) {
        auto w = workspaces;
        auto s = settings;
        auto b = boosts;
        edit(w, s, b);
        bool differs = lock.replace(app::build_page_policy(w, s, b));
        lock.replace(app::build_page_policy(workspaces, settings, boosts));
        return differs;
    };
    EXPECT_TRUE(changed([](auto&, auto&, auto& b) { b[0].enabled = true; }));
    EXPECT_TRUE(changed([](auto&, auto& s, auto&) { s["adBlockerEnabled"] = false; }));
    EXPECT_TRUE(changed([](auto&, auto& s, auto&) { s["httpsOnlyMode"] = true; }));
    EXPECT_TRUE(changed([](auto& w, auto&, auto&) { w[0].extra["shieldDefaults"] = {{"blockScripts", true}}; }));
    EXPECT_TRUE(changed([](auto& w, auto&, auto&) {
        // An empty rules object is still well formed, so this entry joins the policy and counts as
        // a change.
        w[0].extra["siteShields"] = json::array({{{"origin", "https://a.example"}, {"rules", json::object()}}});
    }));
    EXPECT_TRUE(changed([](auto&, auto& s, auto&) {
        s["videoSiteBlockMode"] = "custom";
        s["videoBlockCustomHosts"] = {"b.example", "a.example"};
    }));
    // A title or a disabled boost's text is nothing the pages read.
    EXPECT_FALSE(changed([](auto& w, auto&, auto&) { w[0].name = "Renamed"; }));
    // The stray text is filtered out, which leaves the same empty rule list as having no
    // siteShields.
    EXPECT_FALSE(changed([](auto& w, auto&, auto&) { w[0].extra["siteShields"] = json::array({"junk"}); }));
    // The baseline boost is disabled, so its text never enters the policy.
    EXPECT_FALSE(changed([](auto&, auto&, auto& b) { b[0].css = "body{}"; }));
}

// The same two hosts in another order make a different policy, because the list is compared as a
// sequence and not as a set.
TEST(BuildPagePolicy, OrderOfCustomVideoHostsCounts) {
    json settings = state::default_settings();
    settings["videoSiteBlockMode"] = "custom";
    settings["videoBlockCustomHosts"] = {"a.example", "b.example"};
    address::PagePolicyLock lock;
    lock.replace(app::build_page_policy({}, settings, {}));
    settings["videoBlockCustomHosts"] = {"b.example", "a.example"};
    EXPECT_TRUE(lock.replace(app::build_page_policy({}, settings, {})));
}
