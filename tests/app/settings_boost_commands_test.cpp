/*
 * Sends settings, boost and shield commands through the application's command interface and checks
 * their effects from several sides: the answer, the published states, the database after a save
 * and the webviews in the headless engine. The fixture supplies two workspaces with one tab each,
 * and its helpers sync with the engine before they look at it. Counts of published states and of
 * closed webviews run on through a test, so the tests take a baseline before a command and compare
 * with it afterwards. Some tests write to the state or the counters directly, to set up a
 * condition that the command under test must then deal with.
 */
#include <gtest/gtest.h>

#include "state/state_ops.hpp"
#include "store/load_state.hpp"
#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// Two workspaces whose tabs have webviews (the second one shown).
struct Settings : ::testing::Test, test::TwoWorkspaces {
    std::optional<platform::headless::ViewState> view(const std::string& tab) {
        engine->sync();
        return engine->view("tab-" + tab);
    }
    // Empty when the tab has no webview as well as when the engine has no scheme for its profile.
    // The profile is found by the webview's data folder, not by the tab.
    std::optional<int> scheme(const std::string& tab) {
        auto v = view(tab);
        return v ? engine->profile_color_scheme(v->spec.data_folder) : std::nullopt;
    }
    // Closing is recorded as a call on the main window with the tab's label as argument, so the
    // calls of "main" are searched. Each comparison adds 0 or 1, and the total covers the engine's
    // whole call record.
    std::size_t closes(const std::string& tab) {
        engine->sync();
        std::size_t n = 0;
        for (const auto& c : engine->calls_of("main")) n += c.op == "close_webview" && c.args["label"] == "tab-" + tab;
        return n;
    }
    // The state as a fresh load of the database gives it after a save.
    state::AppState stored() {
        EXPECT_TRUE(app::save_state(*app));
        desktop::TestDataProtection protection;
        return *store::load_state(store, protection);
    }
};

}  // namespace

TEST_F(Settings, APartialUpdateIsMergedPublishedAndStored) {
    // Without a webview scheme() gives no value, so both must exist before the theme checks mean
    // anything.
    ASSERT_TRUE(view(first_tab) && view(second_tab));
    const auto before = states().size();
    // The outer braces are the argument list and the object inside is its single argument, the
    // patch.
    EXPECT_TRUE(ok("updateSettings", {{{"theme", "light"}, {"aiModel", "m"}}}).is_null());
    EXPECT_EQ(states().size(), before + 1);
    EXPECT_EQ(states().back().at("settings").at("theme"), "light");
    auto kept = stored().settings;
    EXPECT_EQ(kept.at("theme"), "light");
    EXPECT_EQ(kept.at("aiModel"), "m");
    // The patch did not name homePage, so its old value shows that the patch was merged and did
    // not replace the settings.
    EXPECT_EQ(kept.at("homePage"), "https://home.test/");
    // Every profile follows the theme: light only for "light".
    EXPECT_EQ(scheme(first_tab), 0);
    EXPECT_EQ(scheme(second_tab), 0);
    EXPECT_TRUE(ok("updateSettings", {{{"theme", "system"}}}).is_null());
    // "system" gives 1 here, where "light" gave 0, in the profiles of both workspaces.
    EXPECT_EQ(scheme(first_tab), 1);
    EXPECT_EQ(scheme(second_tab), 1);
    // A patch that is no object changes nothing and still answers null.
    EXPECT_TRUE(ok("updateSettings", {"theme"}).is_null());
    // The argument was a bare string, so the theme is still the "system" set by the update before
    // it.
    EXPECT_EQ(app::snapshot_state(*app).settings.at("theme"), "system");
}

// The two flags are sent in separate patches. After the second, which names only autofillForms,
// savePasswords must still be false in each webview, so the pair applied comes from the merged
// settings and not from the patch.
TEST_F(Settings, EitherFormFlagAppliesBothToEveryWebview) {
    EXPECT_TRUE(ok("updateSettings", {{{"savePasswords", false}}}).is_null());
    EXPECT_TRUE(ok("updateSettings", {{{"autofillForms", false}}}).is_null());
    for (const auto& tab : {first_tab, second_tab}) {
        auto v = view(tab);
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->save_passwords);
        EXPECT_FALSE(v->general_autofill);
    }
    // A webview closed meanwhile does not stop the others.
    engine->fail_next("set_autofill", 1, "the tab was closed");
    EXPECT_TRUE(ok("updateSettings", {{{"savePasswords", true}}}).is_null());
    // Both webviews started from false and one call was made to fail. Which of them is reached
    // first is left open, so the two checks together ask for exactly one that took the new value.
    EXPECT_TRUE(view(first_tab)->save_passwords || view(second_tab)->save_passwords);
    EXPECT_FALSE(view(first_tab)->save_passwords && view(second_tab)->save_passwords);
}

TEST_F(Settings, TheBrowserPrefsAreACopyWithItsOwnFallbacks) {
    // Held by reference, so each get() below reads the preferences as the latest update left them.
    auto& prefs = app->webviews()->browser_prefs();
    // Values of the wrong type fall back one by one: the number 5 as a path gives an empty folder
    // and the text "false" gives true for savePasswords. The real boolean beside them,
    // autofillForms, is still taken as sent.
    EXPECT_TRUE(ok("updateSettings",
                   {{{"downloadsPath", 5},
                     {"savePasswords", "false"},
                     {"autofillForms", false},
                     {"userExtensions", json::array({{{"path", "/x/a"}}, {{"path", "/x/b"}, {"enabled", false}},
                                                     {{"enabled", true}}, "text"})}}})
                    .is_null());
    EXPECT_EQ(prefs.downloads_folder.get(), "");
    EXPECT_TRUE(prefs.form_flags.get().save_passwords);
    EXPECT_FALSE(prefs.form_flags.get().autofill_forms);
    // Of the four entries two remain. "/x/a" has no enabled field and counts as enabled, "/x/b"
    // keeps its false, and the entry without a path and the plain text are dropped.
    EXPECT_EQ(prefs.user_extensions.get(),
              (std::vector<webview_manager::UserExtensionFolder>{{"/x/a", true}, {"/x/b", false}}));
    auto search = prefs.search_engine.get();
    EXPECT_FALSE(search.name.empty());
    // The placeholder must stay as literal braces. If it were percent-encoded, with %7B for the
    // opening brace, a search for "{q}" would not find it.
    EXPECT_NE(search.url_template.find("{q}"), std::string::npos) << search.url_template;
    EXPECT_EQ(search.url_template.find("%7B"), std::string::npos) << search.url_template;

    // A null list empties the extensions set above; it does not leave them as they were.
    EXPECT_TRUE(ok("updateSettings", {{{"downloadsPath", "/d"}, {"userExtensions", nullptr}}}).is_null());
    EXPECT_EQ(prefs.downloads_folder.get(), "/d");
    EXPECT_TRUE(prefs.user_extensions.get().empty());
}

TEST_F(Settings, OnlyTheWorkspaceWhoseWebviewParametersChangedGetsNewWebviews) {
    // Back to the first workspace, then its webviews' parameters change behind the
    // commands' back (as a restore would leave them).
    EXPECT_TRUE(ok("switchWorkspace", {first}).is_null());
    ASSERT_TRUE(view(first_tab) && view(second_tab));
    {
        // The inner block ends the lock before the next command, which works on the same state.
        auto s = app::lock_state(*app);
        // Written straight into the state, so no command has yet compared the running webview with
        // these parameters.
        state::find_workspace(*s, first)->fingerprint = state::Fingerprint{.block_web_rtc = false, .canvas_noise = false};
    }
    // Earlier steps may already have closed webviews, so only the growth from here on counts.
    const auto first_closes = closes(first_tab), second_closes = closes(second_tab);
    // A setting the layout does not read brings nothing in line.
    EXPECT_TRUE(ok("updateSettings", {{{"aiModel", "x"}}}).is_null());
    EXPECT_EQ(closes(first_tab), first_closes);
    // The split mode does: the changed workspace's webview is rebuilt, the other kept.
    EXPECT_TRUE(ok("updateSettings", {{{"splitMode", "stacked"}}}).is_null());
    // One more close together with a view that exists again, checked below, is what proves a
    // rebuild. The second tab must show no close at all.
    EXPECT_EQ(closes(first_tab), first_closes + 1);
    EXPECT_EQ(closes(second_tab), second_closes);
    EXPECT_TRUE(view(first_tab));
    EXPECT_TRUE(view(second_tab));
}

TEST_F(Settings, TheBookmarksBarToggles) {
    EXPECT_TRUE(ok("toggleBookmarksBar", json::array()).is_null());
    EXPECT_EQ(app::snapshot_state(*app).settings.at("showBookmarksBar"), true);
    EXPECT_TRUE(ok("toggleBookmarksBar", json::array()).is_null());
    // The second toggle is checked in the reloaded state, so the false has to reach the database
    // and not just memory.
    EXPECT_EQ(stored().settings.at("showBookmarksBar"), false);
}

using Boosts = Settings;

TEST_F(Boosts, SavingANewBoostAndChangingItInPlace) {
    // The text "no" is not a boolean, so enabled takes its default of true, just as the missing
    // shortcuts become an empty list.
    auto made = ok("saveBoost", {{{"origin", "https://a.test"}, {"css", "b{}"}, {"enabled", "no"}}});
    const std::string id = made.at("id");
    EXPECT_TRUE(id.starts_with("boost_"));
    EXPECT_EQ(made.at("enabled"), true);
    EXPECT_GT(made.at("createdAt").get<std::int64_t>(), 0);
    EXPECT_EQ(made.at("shortcuts"), json::array());
    auto second = ok("saveBoost", {{{"id", "boost_unknown"}, {"label", "two"}, {"shortcuts", json::array()}}});
    // An id that matches no boost is not adopted: the save makes a new boost under an id of its
    // own.
    EXPECT_NE(second.at("id"), "boost_unknown");

    auto keys = json::array({{{"keys", "Ctrl+K"}, {"action", "click"}, {"value", "#go"}}});
    auto with_keys = ok("saveBoost", {{{"id", id}, {"shortcuts", keys}}});
    EXPECT_EQ(with_keys.at("shortcuts"), keys);
    // Only the label given: everything else, the place and the creation time stay.
    auto relabelled = ok("saveBoost", {{{"id", id}, {"label", "one"}, {"css", 5}}});
    // The css of 5 is not text and counts as not given, so "b{}" has to survive along with the
    // shortcuts.
    json expect = with_keys;
    expect["label"] = "one";
    EXPECT_EQ(relabelled, expect);
    auto listed = ok("listBoosts", json::array());
    ASSERT_EQ(listed.size(), 2u);
    // Index 0 shows that a change keeps the boost's place ahead of the one made after it.
    EXPECT_EQ(listed[0], expect);
    EXPECT_EQ(states().back().at("boosts"), listed);
    auto kept = stored().boosts;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(state::boost_to_json_value(kept[0]), expect);
}

TEST_F(Boosts, RefusedShortcutsChangeNothingButStillPublish) {
    auto made = ok("saveBoost", {{{"label", "a"}}});
    // The cases are an existing boost with shortcuts as text, a new one with null shortcuts, and
    // an argument that is no object.
    for (json fields : {json{{"id", made.at("id")}, {"label", "b"}, {"shortcuts", "Ctrl+K"}},
                        json{{"label", "c"}, {"shortcuts", nullptr}}, json("not an object")}) {
        const auto before = states().size();
        EXPECT_FALSE(error("saveBoost", {fields}).empty()) << fields;
        EXPECT_EQ(states().size(), before + 1);
    }
    // Neither the label "b" was applied nor a boost "c" added, so a refused save leaves nothing
    // half done, even for the valid fields beside the bad one.
    EXPECT_EQ(ok("listBoosts", json::array()), json::array({made}));
}

TEST_F(Boosts, TogglingAndDeleting) {
    auto a = ok("saveBoost", {{{"label", "a"}}});
    auto b = ok("saveBoost", {{{"label", "b"}}});
    EXPECT_TRUE(ok("toggleBoost", {a.at("id"), false}).is_null());
    EXPECT_EQ(ok("listBoosts", json::array())[0].at("enabled"), false);
    const auto before = states().size();
    // Toggling an unknown id is no error and still publishes once.
    EXPECT_TRUE(ok("toggleBoost", {"boost_none", true}).is_null());
    EXPECT_EQ(states().size(), before + 1);
    EXPECT_TRUE(ok("deleteBoost", {a.at("id")}).is_null());
    EXPECT_TRUE(ok("deleteBoost", {"boost_none"}).is_null());
    EXPECT_EQ(ok("listBoosts", json::array()), json::array({b}));
    EXPECT_EQ(stored().boosts.size(), 1u);
    // Arguments are numbered from 1 in the message.
    EXPECT_EQ(error("toggleBoost", json::array()), "argument 1 must be text");
}

// The shown tab's http navigation goes to https, and the upgrade counts for the https site.
TEST_F(Boosts, AnUpgradedNavigationIsCountedForItsSite) {
    // Must be on before the navigation, or the http address would not be upgraded.
    EXPECT_TRUE(ok("updateSettings", {{{"httpsOnlyMode", true}}}).is_null());
    EXPECT_TRUE(ok("navGo", {"http://public.test/page"}).is_null());
    // The count may arrive after navGo has answered, so the test waits for the event before it
    // reads the numbers.
    ASSERT_TRUE(eventually([&] { return !events("tb:shield-stats").empty(); }));
    EXPECT_EQ(view(second_tab)->url, "https://public.test/page");
    EXPECT_EQ(ok("getShieldStats", {second, "https://public.test"}).at("httpsUpgrades"), 1);
    // Counters are kept per workspace: the navigation ran in the second, so the first stays at 0
    // for the same site.
    EXPECT_EQ(ok("getShieldStats", {first, "https://public.test"}).at("httpsUpgrades"), 0);
}

TEST_F(Boosts, ShieldCountersBySiteAndForgettingASite) {
    // Counted directly, without a page load, to give an exact 3 in one workspace.
    for (int i = 0; i < 3; ++i) app->shield_counters().count(first, "https://a.test", platform::ShieldKind::Script);
    const json zeros = {{"videosBlocked", 0}, {"scriptsBlocked", 0}, {"httpsUpgrades", 0}, {"thirdPartyCookiesBlocked", 0}};
    EXPECT_EQ(ok("getShieldStats", {first, "https://www.a.test"}).at("scriptsBlocked"), 3);
    EXPECT_EQ(ok("getShieldStats", {first, "https://a.test/page"}).at("scriptsBlocked"), 3);
    EXPECT_EQ(ok("getShieldStats", {second, "https://a.test"}), zeros);
    EXPECT_EQ(ok("getShieldStats", {first, "not a site"}), zeros);
    // Four lookups, two of them without a match, leave one site: asking does not create an entry.
    EXPECT_EQ(app->shield_counters().sites(), 1u);

    // Gives the site a rule as well as counters, so that forgetting it has both to remove.
    EXPECT_TRUE(ok("setSiteShieldRules", {first, "https://www.a.test", {{"scripts", true}}}).is_null());
    const auto published = states().size();
    EXPECT_TRUE(ok("forgetSite", {first, "https://www.a.test"}).is_null());
    EXPECT_EQ(states().size(), published + 1);
    EXPECT_EQ(states().back()["workspaces"][0].at("siteShields"), json::array());
    EXPECT_EQ(ok("getShieldStats", {first, "https://a.test"}), zeros);
    EXPECT_EQ(app->shield_counters().sites(), 0u);
    EXPECT_EQ(error("forgetSite", {first}), "argument 2 must be text");
    EXPECT_EQ(error("forgetSite", {"ws_none", "https://a.test"}), "Workspace not found");
}
