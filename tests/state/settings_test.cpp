/*
 * Pins the exact default settings document and the rules by which a patch is merged into stored
 * settings. The first test compares the dumped text byte for byte, the second runs a table of
 * target, patch and expected documents through merge_settings, and the third applies several
 * patches in turn to one document, so that each merge starts from the result of the last.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"

using nlohmann::json;
using tarnix::state::default_settings;
using tarnix::state::merge_settings;

TEST(Settings, DefaultsAsTextAreSortedAndExact) {
    const json s = default_settings();
    EXPECT_EQ(s.size(), 38u);
    // dump() without an indent writes compact text, and nlohmann::json keeps object keys sorted. A
    // new setting therefore belongs at its sorted place in this text, and the count above has to
    // grow with it.
    EXPECT_EQ(s.dump(),
              R"({"activePanel":"tabs","activityBarHidden":false,"adBlockerEnabled":true,"aiApiKey":"",)"
              R"("aiEndpoint":"","aiModel":"gpt-4o-mini","aiProvider":"none","archiveEnabled":false,)"
              R"("archiveMinutes":60,"blockPopups":true,"blockThirdPartyCookiesDefault":false,"deAmpEnabled":false,)"
              R"("downloadsPath":"","firstLaunchSeen":false,"homePage":"about:tbrowser","httpsOnlyMode":false,)"
              R"("layoutMode":"sidebar","memorySaverEnabled":true,"memorySaverMinutes":30,)"
              R"("reader":{"font":"serif","fontScale":1,"theme":"sepia"},"restoreSessionOnStartup":true,)"
              R"("searchEngine":"google","showBookmarksBar":false,"showContextMenuCloseTabs":true,)"
              R"("showContextMenuSplitView":true,"showExtendedTabMenu":false,"sidebarCollapsed":true,)"
              R"("splitMode":"single","sponsorBlockCategories":["sponsor","intro","outro","interaction",)"
              R"("selfpromo","music_offtopic"],"sponsorBlockEnabled":true,"theme":"dark","updateAutoCheck":true,)"
              R"("updateLastCheckedAt":0,"videoAutoplayMode":"block","videoBlockAggressive":true,)"
              R"("videoBlockCustomHosts":[],"videoBlockPresets":{"facebook":true,"instagram":false,"tiktok":false,)"
              R"("x":false,"youtube":false},"videoSiteBlockMode":"presets"})");
    // Integers stay integers: a later writer must not turn them into 30.0.
    EXPECT_TRUE(s["memorySaverMinutes"].is_number_unsigned());
    // is_number_unsigned() looks at the stored kind, not the value: a signed 1 or a 1.0 compares
    // equal to 1 but would fail here.
    EXPECT_TRUE(s["reader"]["fontScale"].is_number_unsigned());
}

// The merge goes exactly one level deep. An object over an object is merged member by member; in
// the other pairings the patch value replaces the old one, null included. For example,
// {layout:{b:2}, font:serif} patched with {layout:{a:1}} keeps font but ends with layout {a:1}, so
// b is lost.
TEST(Settings, MergeRules) {
    struct Row {
        const char* name;
        json target;
        json patch;
        json expected;
    };
    const Row rows[] = {
        {"object into object, one level",
         {{"reader", {{"theme", "sepia"}, {"font", "serif"}, {"fontScale", 1}}}},
         {{"reader", {{"theme", "dark"}}}},
         {{"reader", {{"theme", "dark"}, {"font", "serif"}, {"fontScale", 1}}}}},
        {"only the named preset changes",
         {{"videoBlockPresets", {{"facebook", true}, {"x", false}}}},
         {{"videoBlockPresets", {{"x", true}}}},
         {{"videoBlockPresets", {{"facebook", true}, {"x", true}}}}},
        {"array replaced whole",
         {{"sponsorBlockCategories", {"sponsor", "intro"}}},
         {{"sponsorBlockCategories", {"music_offtopic"}}},
         {{"sponsorBlockCategories", {"music_offtopic"}}}},
        {"text replaces an object", {{"reader", {{"font", "serif"}}}}, {{"reader", "plain"}}, {{"reader", "plain"}}},
        {"object replaces text", {{"reader", "plain"}}, {{"reader", {{"font", "sans"}}}},
         {{"reader", {{"font", "sans"}}}}},
        {"null is stored, not removed", {{"theme", "dark"}}, {{"theme", nullptr}}, {{"theme", nullptr}}},
        {"null replaces an object", {{"reader", {{"font", "serif"}}}}, {{"reader", nullptr}}, {{"reader", nullptr}}},
        {"second level replaced, not merged",
         {{"reader", {{"layout", {{"b", 2}}}, {"font", "serif"}}}},
         {{"reader", {{"layout", {{"a", 1}}}}}},
         {{"reader", {{"layout", {{"a", 1}}}, {"font", "serif"}}}}},
        {"unknown key added", {{"theme", "dark"}}, {{"tabRailExpanded", true}},
         {{"theme", "dark"}, {"tabRailExpanded", true}}},
        {"empty patch", {{"theme", "dark"}}, json::object(), {{"theme", "dark"}}},
        {"patch that is no object", {{"theme", "dark"}}, json::array({1, 2}), {{"theme", "dark"}}},
        {"inner null kept inside the object", {{"reader", {{"font", "serif"}}}}, {{"reader", {{"font", nullptr}}}},
         {{"reader", {{"font", nullptr}}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // merge_settings writes into its first argument and the rows are const, so each row works
        // on a copy.
        json target = row.target;
        merge_settings(target, row.patch);
        EXPECT_EQ(target, row.expected) << target.dump();
    }
}

TEST(Settings, MergeSequenceOnDefaults) {
    json s = default_settings();
    merge_settings(s, {{"reader", "plain"}});
    merge_settings(s, {{"reader", {{"font", "sans"}}}});
    // The text "plain" wiped out the default reader object, so the second patch finds nothing to
    // merge into: theme and fontScale do not come back.
    EXPECT_EQ(s["reader"], (json{{"font", "sans"}}));
    merge_settings(s, {{"tabRailExpanded", false}});
    merge_settings(s, {{"theme", "light"}});
    EXPECT_EQ(s["tabRailExpanded"], false);
    // 38 defaults plus the new tabRailExpanded; reader and theme were there already.
    EXPECT_EQ(s.size(), 39u);
}
