/*
 * Runs operations on profiles, webviews and downloads against the headless engine and reads their
 * effect back from it. Extensions, cleared data and colour scheme are kept per data folder, so a
 * change made through one view shows in others on the same profile. Find, print, save and devtools
 * act on a single view, and downloads are looked up by window and id.
 */
#include <gtest/gtest.h>

#include "platform/platform_test_support.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {

struct ProfileOps : ::testing::Test, test::HeadlessFixture {
    // The data folder and the incognito flag together decide which profile the view uses.
    WebviewHandle view_in(const std::string& label, const std::string& folder, bool incognito = false) {
        WebviewSpec spec;
        spec.label = label;
        spec.data_folder = folder;
        spec.incognito = incognito;
        auto made = run(add_child_webview(main(), spec));
        EXPECT_TRUE(made);
        return *made;
    }
};

}  // namespace

TEST_F(ProfileOps, ExtensionsBelongToTheProfileNotTheWebview) {
    // Views a and b share a profile, `other` has its own folder, and `priv` has the folder of a
    // and b but is private.
    auto a = view_in("tab-a", "/profiles/ws1");
    auto b = view_in("tab-b", "/profiles/ws1");
    auto other = view_in("tab-c", "/profiles/ws2");
    auto priv = view_in("tab-d", "/profiles/ws1", true);

    auto id = run(add_browser_extension(a, "/data/extensions/blocker"));
    ASSERT_TRUE(id);
    // The id has the form of a Chromium extension id: 32 letters from a to p.
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("abcdefghijklmnop"), std::string::npos);
    // A failed call becomes an empty string and so a plain mismatch, instead of a read from an
    // empty result.
    EXPECT_EQ(run(add_browser_extension(b, "/data/extensions/blocker")).value_or(""), *id) << "same folder, same id";

    EXPECT_EQ(run(list_browser_extensions(b)).value_or(std::vector<std::string>{}), std::vector<std::string>{*id});
    EXPECT_TRUE(run(list_browser_extensions(other))->empty());
    EXPECT_TRUE(run(list_browser_extensions(priv))->empty()) << "a private session is a profile of its own";

    // The extension was added through a and is switched off through b, which works because both
    // views reach the same profile.
    ASSERT_TRUE(run(enable_browser_extension(b, *id, false)));
    EXPECT_FALSE(engine->profile_extensions("/profiles/ws1")[0].enabled);
    auto missing = run(enable_browser_extension(b, "nosuchid", true));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "extension nosuchid is not installed");

    // Removing accepts an id that is not installed, unlike enabling, so a removal can be repeated
    // without an error.
    EXPECT_TRUE(run(remove_browser_extension(a, "nosuchid"))) << "removing an unknown id succeeds";
    ASSERT_TRUE(run(remove_browser_extension(a, *id)));
    EXPECT_TRUE(engine->profile_extensions("/profiles/ws1").empty());

    ASSERT_TRUE(run(clear_profile_browsing_data(a)));
    EXPECT_EQ(engine->profile_clears("/profiles/ws1"), 1);
    ASSERT_TRUE(run(set_preferred_color_scheme(b, 1)));
    EXPECT_EQ(engine->profile_color_scheme("/profiles/ws1"), 1);
    // No colour scheme was ever set for the second profile, so it has no value; setting one for
    // ws1 must not reach it.
    EXPECT_FALSE(engine->profile_color_scheme("/profiles/ws2"));
}

TEST_F(ProfileOps, FindPrintSaveAndDevtoolsReachTheWebview) {
    auto view = make_view("tab-1");
    ASSERT_TRUE(run(find_on_webview(view, std::string("needle"), true)));
    EXPECT_EQ(engine->view("tab-1")->find_term, "needle");
    // No term continues the current search and keeps its term, whereas the empty string further
    // down ends the search. The two must not be merged.
    ASSERT_TRUE(run(find_on_webview(view, std::nullopt, false)));  // previous match
    EXPECT_EQ(engine->view("tab-1")->find_term, "needle");
    ASSERT_TRUE(run(find_on_webview(view, std::string(), true)));  // an empty term stops
    EXPECT_FALSE(engine->view("tab-1")->find_term);
    ASSERT_TRUE(run(find_on_webview(view, std::string("x"), true)));
    ASSERT_TRUE(run(stop_find(view)));
    EXPECT_FALSE(engine->view("tab-1")->find_term);
    ASSERT_TRUE(run(show_print_ui(view)));
    ASSERT_TRUE(run(show_save_as_ui(view)));
    ASSERT_TRUE(run(open_devtools_window(view)));
    EXPECT_EQ(engine->count("tab-1", "show_print_ui") + engine->count("tab-1", "show_save_as_ui") +
                  engine->count("tab-1", "open_devtools"),
              3u);
    auto calls = engine->calls_of("tab-1");
    // Index 1 is the second find call, so creating the view is not recorded under its label. A
    // missing term is recorded as null, which keeps it apart from an empty one.
    EXPECT_EQ(calls[1].args, nlohmann::json::parse(R"({"term":null,"forward":false})"));

    engine->fail_next("show_print_ui", 1, "no printer");
    auto failed = run(show_print_ui(view));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "no printer");
}

TEST_F(ProfileOps, DownloadsAreControlledOnlyWhenRegistered) {
    // This id was never registered, so the call fails. start_download registers the next one under
    // the same window before it is controlled.
    EXPECT_FALSE(run(control_download(main(), "dl_missing", DownloadAction::Pause)));
    engine->start_download("main", "dl_1");
    // The steps act on one download in this order, and resuming brings it back from "paused" to
    // "progressing".
    struct Step {
        DownloadAction action;
        const char* state;
    } steps[] = {{DownloadAction::Pause, "paused"}, {DownloadAction::Resume, "progressing"},
                 {DownloadAction::Cancel, "cancelled"}};
    for (auto s : steps) {
        EXPECT_TRUE(run(control_download(main(), "dl_1", s.action)));
        EXPECT_EQ(engine->download_state("main", "dl_1"), s.state);
    }
    engine->fail_next("control_download", 1, "refused");
    EXPECT_FALSE(run(control_download(main(), "dl_1", DownloadAction::Resume)));
}

TEST_F(ProfileOps, SessionCallsGoToTheAttachedFrame) {
    auto view = make_view("tab-1");
    auto r = run(call_cdp_for_session(view, "S7", "Runtime.runIfWaitingForDebugger", "{}"));
    ASSERT_TRUE(r);
    auto calls = engine->calls_of("tab-1");
    // One call is recorded, the one for the session; its id is passed along in the arguments so
    // the command reaches that frame and not the page itself.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args["session"], "S7");
}
