/*
 * Calls bridge methods by name on a FakeHost and checks both the answer and what reached the host.
 * The table tests hold the method table against the shell page's list and against find_method. The
 * dispatch tests mostly use call, whose answer has an ok flag and a value that is the result or
 * the error text; where the kind of error matters, they run dispatch_bridge to its end instead.
 * The fake host records what it is asked, which shows whether a refused argument was stopped
 * before the application. A newly built method must also be entered in built_methods, or the tests
 * that rely on that set fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bridge/method_table.hpp"
#include "support.hpp"

using namespace tarnix::bridge;
using tarnix::bridge::testing::call;
using tarnix::bridge::testing::FakeHost;
using tarnix::bridge::testing::run_to_end;

namespace {

// Returns a list and not a set, so that a name entered twice is still there for the duplicate
// check.
std::vector<std::string> table_names() {
    std::vector<std::string> names;
    for (const auto& m : method_table()) names.emplace_back(m.name);
    return names;
}

// The names in the shell page's own list of the methods it may call.
std::set<std::string> page_methods() {
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    // The source tree has to be present when the test runs; if the file cannot be opened, the text
    // stays empty and the result is the empty set.
    std::ifstream in(TARNIX_SOURCE_DIR "/shell/src/bridge/methods.ts");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const auto start = all.find("BRIDGE_METHODS = [");
    // When the opening marker is missing, start is npos and this search finds nothing either. Both
    // are tested before substr, which would throw on such a start.
    const auto end = all.find("] as const", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string list = all.substr(start, end - start);
    std::set<std::string> names;
    // A name is collected only if it is in double quotes and made of letters alone. The iterators
    // keep pointing to this regex and to list, so both must be named objects that outlive the
    // loop.
    const std::regex quoted("\"([A-Za-z]+)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), quoted), stop; it != stop; ++it) names.insert((*it)[1]);
    return names;
}

// The methods that answer for real in this build; every other one answers
// the Unsupported error with its own name.
const std::set<std::string> built_methods = {
    "focusShell", "getSyncStatus", "syncNow", "syncSignOut", "extractReaderArticle",
    "clearSiteCookies", "listCookies", "deleteCookie", "openExternal", "getShieldRules", "setSiteShieldRules",
    "resetSiteShield", "setShieldDefaults", "setSitePermission", "listHistory", "listBookmarks", "listDownloads",
    "getInitial", "pathsExist", "setContentBounds", "setContentClip",
};

// The same text answers a method that is in the table but not built and a name that is not in the
// table at all.
std::string unsupported_text(const std::string& name) {
    return "\"" + name + "\" is not available in this version yet";
}

}  // namespace

// The page's list and the table differ only where that is meant: the page still
// sends "syncSignIn", which answers "not available", and the page never calls
// the four that the core keeps for its other callers.
TEST(BridgeTable, MatchesThePagesMethodList) {
    const std::set<std::string> page_only = {"syncSignIn"};
    const std::set<std::string> table_only = {"captureTabById", "listArchivedTabs", "setShieldDefaults",
                                              "toggleBookmarksBar"};
    const auto page = page_methods();
    // An empty set means the list was not found. Stopping here gives that one reason instead of a
    // long difference between two sets.
    ASSERT_FALSE(page.empty()) << "shell/src/bridge/methods.ts has no method list";
    const auto names = table_names();
    const std::set<std::string> table(names.begin(), names.end());
    // The set drops repeats, so a smaller size than the list's reveals a name entered twice.
    EXPECT_EQ(table.size(), names.size()) << "a name appears twice in the table";
    std::set<std::string> expected_table = page;
    // erase returns how many entries it removed, so a result of 0 shows an exception that no
    // longer applies to the page.
    for (const auto& n : page_only) EXPECT_EQ(expected_table.erase(n), 1u) << n << " is no longer in the page's list";
    expected_table.insert(table_only.begin(), table_only.end());
    EXPECT_EQ(table, expected_table);
    for (const auto& name : names) {
        const Method* m = find_method(name);
        // The pointer is read on the next line, so a failed lookup has to end the test here.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->name, name);
    }
}

TEST(BridgeTable, SelectionIsExactAndCaseSensitive) {
    // The misses are near ones: other case, added spaces, a prefix such as "navG", or one letter
    // too many. The entry with the NUL gives its length, 6, because a string built from the bare
    // literal would end at the NUL and become "navGo", which does exist.
    const std::string misses[] = {
        "navgo", "NavGo", "navGo ", " navGo", "navG", "syncSignIn", "", "nav", "createtab", "CREATETAB",
        "confirmExtensionInstallX", "abcdefghijklmnopqrstuv",
        std::string("navGo\0", 6),          // an embedded NUL
        "navGo\n", "toString", "constructor", "__proto__",
    };
    auto host = std::make_shared<FakeHost>();
    for (const auto& name : misses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_method(name), nullptr);
        auto answer = call(host, name, {"a", "b"});
        EXPECT_FALSE(answer.ok);
        // The name comes back exactly as sent, with its spaces, newline or NUL, and the arguments
        // play no part.
        EXPECT_EQ(answer.value, unsupported_text(name));
    }
    // Shows that the exact spelling is found, so the misses above are not due to a lookup that
    // finds nothing.
    EXPECT_NE(find_method("navGo"), nullptr);
}

TEST(BridgeDispatch, FixedAnswersOfTheInlineMethods) {
    auto host = std::make_shared<FakeHost>();
    // These methods succeed with a fixed value, so the page gets an ordinary result such as null,
    // 0 or an empty list and not the "not available" error.
    struct Row {
        const char* method;
        Json answer;
    };
    const Row rows[] = {
        {"getSyncStatus", {{"state", "unavailable"}, {"message", "Sync is not available in this version."}}},
        {"syncNow", nullptr},
        {"syncSignOut", nullptr},
        {"extractReaderArticle", nullptr},
        {"deleteCookie", nullptr},
        {"clearSiteCookies", 0},
        {"listCookies", Json::array()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        // No argument is read: odd ones change nothing.
        for (const Args& args : {Args{}, Args{1, nullptr, Json::object()}}) {
            auto answer = call(host, row.method, args);
            EXPECT_TRUE(answer.ok);
            EXPECT_EQ(answer.value, row.answer);
        }
    }
    EXPECT_EQ(host->shell_focus_requests, 0);
}

TEST(BridgeDispatch, FocusShellAsksTheShellWebviewAndAnswersNull) {
    auto host = std::make_shared<FakeHost>();
    auto answer = call(host, "focusShell", {"ignored"});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    // A null answer alone does not show that anything happened; the count on the host does.
    EXPECT_EQ(host->shell_focus_requests, 1);
}

// One flag per path in order; a value that is not a list of texts is the empty list.
TEST(BridgeDispatch, PathsExistAnswersOneFlagPerPath) {
    auto host = std::make_shared<FakeHost>();
    const auto dir = std::filesystem::temp_directory_path().string();
    // Only existence is tested, so the file is created empty and removed at the end; the temporary
    // directory is the second path that exists.
    const auto file = dir + "/tarnix-paths-exist-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    struct Row {
        Args args;
        Json answer;
    };
    // The four paths of the first row give true, true, false, false: a directory counts as
    // existing, and the empty text does not. A bare text is not taken as a list of one, and a
    // single non-text entry, the 3 in the last row, empties the whole answer instead of being
    // skipped.
    const Row rows[] = {
        {{Json::array({dir, file, file + ".gone", ""})}, Json::array({true, true, false, false})},
        {{Json::array()}, Json::array()},
        {{}, Json::array()},
        {{nullptr}, Json::array()},
        {{dir}, Json::array()},
        {{Json::array({dir, 3})}, Json::array()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Json(row.args).dump());
        auto answer = call(host, "pathsExist", row.args);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, row.answer);
    }
    std::filesystem::remove(file);
}

// Calls with good arguments: methods not built yet answer Unsupported with
// their own name, the built ones answer (a result or their own error).
TEST(BridgeDispatch, MethodsNotBuiltYetSayUnsupported) {
    auto host = std::make_shared<FakeHost>();
    const Json rect = {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
    // These methods read a record first. The plain texts used for the others would fail in the
    // reader and hide the Unsupported answer.
    const std::map<std::string, Args> record_args = {
        {"setContentBounds", {rect}},
        {"setContentClip", {rect}},
        {"checkProxy", {Json{{"protocol", "http"}, {"host", "h"}, {"port", 1}}}},
    };
    for (const auto& name : table_names()) {
        SCOPED_TRACE(name);
        auto special = record_args.find(name);
        // Four texts are enough for the required readers of the methods outside record_args, so an
        // unbuilt method gets past them to its Unsupported answer.
        Args args{"ws_1", "tab_1", "x", "y"};
        if (special != record_args.end()) args = special->second;
        if (name == "openExternal") args = {"https://a.example/"};
        auto answer = call(host, name, args);
        if (built_methods.contains(name)) {
            // A built method may succeed or fail with an error of its own here, so the check only
            // rules out the Unsupported text.
            EXPECT_NE(answer.value, unsupported_text(name));
        } else {
            // A method that gets built without being added to built_methods fails here.
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.value, unsupported_text(name));
        }
    }
}

// The first failing reader ends the call, in the method's read order.
TEST(BridgeDispatch, ArgumentErrorsFollowTheReadOrder) {
    auto host = std::make_shared<FakeHost>();
    struct Row {
        const char* method;
        Args args;
        const char* error;
    };
    // Rows with several bad arguments pin the order, which is not always by position.
    // setSitePermission reads 2, 3, 4 and then 1: no arguments at all reports argument 2, {"ws_1",
    // "o"} reports 3, and the 1 in first place is reported only once the other three are good.
    // setSiteShieldRules likewise reads its second argument before its first.
    const Row rows[] = {
        {"closeTab", {}, "argument 1 must be text"},
        {"closeTab", {"ws_1"}, "argument 2 must be text"},
        {"closeTab", {"ws_1", 7}, "argument 2 must be text"},
        {"switchTab", {nullptr, "tab_1"}, "argument 1 must be text"},
        {"muteTab", {"ws_1"}, "argument 2 must be text"},
        {"navGo", {42}, "argument 1 must be text"},
        {"createTabGroup", {Json::object()}, "argument 1 must be text"},
        {"updateTabGroup", {"ws_1", false}, "argument 2 must be text"},
        {"toggleTabGroup", {"ws_1"}, "argument 2 must be text"},
        {"setSplitRatio", {}, "argument 1 must be text"},
        {"updateWorkspace", {Json::array()}, "argument 1 must be text"},
        {"removeSiteHistory", {"ws_1"}, "argument 2 must be text"},
        {"listRecentSites", {3}, "argument 1 must be text"},
        {"findInPage", {}, "argument 1 must be text"},
        {"captureTabById", {"tab_1"}, "argument 2 must be text"},  // position 1 is the workspace, unread
        {"saveScreenshot", {nullptr, "name"}, "argument 1 must be text"},
        {"setSiteShieldRules", {}, "argument 2 must be text"},
        {"setSiteShieldRules", {nullptr, "https://a.example"}, "argument 1 must be text"},
        {"resetSiteShield", {}, "argument 2 must be text"},
        {"setShieldDefaults", {nullptr, "not an object"}, "argument 1 must be text"},
        {"setSitePermission", {}, "argument 2 must be text"},
        {"setSitePermission", {"ws_1", "o"}, "argument 3 must be text"},
        {"setSitePermission", {"ws_1", "o", "camera"}, "argument 4 must be text"},
        {"setSitePermission", {1, "o", "camera", "allow"}, "argument 1 must be text"},
        {"forgetSite", {"ws_1"}, "argument 2 must be text"},
        {"getShieldStats", {true, true}, "argument 1 must be text"},
        {"setExtensionEnabled", {"ws"}, "argument 2 must be text"},
        {"confirmExtensionInstall", {3, true}, "argument 1 must be text"},
        {"importProfile", {Json::object()}, "argument 1 must be text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + Json(row.args).dump());
        auto answer = call(host, row.method, row.args);
        EXPECT_FALSE(answer.ok);
        // Several of these methods are not built, yet the argument error wins: arguments are read
        // before the Unsupported answer is given.
        EXPECT_EQ(answer.value, row.error);
    }
}

TEST(BridgeDispatch, EmptyTextIsAValidRequiredArgument) {
    auto host = std::make_shared<FakeHost>();
    // closeTab is not in built_methods, so the Unsupported answer is the sign that both empty
    // texts were accepted.
    auto answer = call(host, "closeTab", {"", ""});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, unsupported_text("closeTab"));  // got past the readers
}

// Record arguments refused by their reader fail with the reader's Json text
// before the handler; good ones get through.
TEST(BridgeDispatch, RecordArgumentsUseTheRecordReaders) {
    auto host = std::make_shared<FakeHost>();
    Json rect = {{"x", 1}, {"y", 2}, {"width", 300}, {"height", 200}};
    struct Row {
        const char* method;
        Args args;
        bool refused;
    };
    // One bad entry refuses the whole list, as in [rect, 5], and nothing of it is applied. Port
    // 70000 is a valid integer but above 65535, so it is refused like the text "eighty". The
    // accepted content rows also decide what the host has recorded at the end, so changing or
    // reordering them changes the last two checks.
    const Row rows[] = {
        {"setContentBounds", {rect}, false},
        {"setContentBounds", {}, true},
        {"setContentBounds", {"x"}, true},
        {"setContentBounds", {Json{{"x", 1}}}, true},  // width and height are required
        {"setContentClip", {}, false},                 // absent clears the holes
        {"setContentClip", {nullptr}, false},
        {"setContentClip", {Json::array()}, false},
        {"setContentClip", {Json::array({rect, rect})}, false},
        {"setContentClip", {rect}, false},  // one rectangle alone
        {"setContentClip", {Json::array({rect, 5})}, true},
        {"setContentClip", {5}, true},
        {"checkProxy", {Json{{"protocol", "http"}, {"host", "h"}, {"port", 8080}}}, false},
        {"checkProxy", {Json{{"port", "eighty"}}}, true},
        {"checkProxy", {Json{{"port", 70000}}}, true},  // a port is 16 bits
        {"checkProxy", {"x"}, true},
        {"openAdblockPopup", {"not a rectangle"}, false},  // an anchor that is not one is none
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + Json(row.args).dump());
        // Runs the dispatcher directly to keep the error object, as the answer from call carries
        // only the text and the kind is needed below.
        auto direct = run_to_end(dispatch_bridge(host, row.method, row.args));
        if (row.refused) {
            ASSERT_FALSE(direct);
            EXPECT_EQ(direct.error().kind(), tarnix::ErrorKind::Json) << direct.error().display();
            EXPECT_FALSE(direct.error().display().empty());
        } else if (built_methods.contains(row.method)) {
            EXPECT_TRUE(direct) << direct.error().display();
        } else {
            // Unsupported is the good outcome for an unbuilt method: its arguments passed the
            // reader and only the handler is lacking.
            ASSERT_FALSE(direct);
            EXPECT_EQ(direct.error().kind(), tarnix::ErrorKind::Unsupported) << direct.error().display();
        }
    }
    // Only what the readers let through reached the application, as read.
    const tarnix::state::ContentRect read{1, 2, 300, 200, 0, false};
    EXPECT_EQ(host->content_bounds, std::vector<tarnix::state::ContentRect>{read});
    using Clip = std::vector<tarnix::state::ContentRect>;
    // Absent, null and the empty array each arrive as an empty list, [rect, rect] as two
    // rectangles and the lone rectangle as a list of one. The outer parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(host->content_clips, (std::vector<Clip>{{}, {}, {}, {read, read}, {read}}));
}

TEST(BridgeDispatch, ContentReportsAnswerNullOrTheApplicationsRefusal) {
    auto host = std::make_shared<FakeHost>();
    // Sets the optional members too, with a negative and a fractional coordinate, which must
    // arrive neither clamped nor rounded.
    Json rect = {{"x", -10}, {"y", 0.5}, {"width", 300}, {"height", 200}, {"radius", 6}, {"sliding", true}};
    auto answer = call(host, "setContentBounds", {rect});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    ASSERT_EQ(host->content_bounds.size(), 1u);
    EXPECT_EQ(host->content_bounds[0], (tarnix::state::ContentRect{-10, 0.5, 300, 200, 6, true}));

    // The rectangle is still good, so the reader accepts it and the refusal comes from the host.
    // It stays set until the next assignment replaces it.
    host->content_refusal = tarnix::AppError::invalid("Invalid content area");
    answer = call(host, "setContentBounds", {rect});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Invalid content area");
    // A different kind of error, to show that its text also reaches the page as it is, without a
    // prefix.
    host->content_refusal = tarnix::AppError(tarnix::FrameworkError{"the window's event loop has ended"});
    answer = call(host, "setContentClip", {Json::array({rect})});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "the window's event loop has ended");
}

TEST(BridgeArgs, GroupCollapsed) {
    using tarnix::state::TabGroup;
    // The second group's flag is left at its default, which the test expects to be false.
    std::vector<TabGroup> groups(2);
    groups[0].id = "grp_a";
    groups[0].collapsed = true;
    groups[1].id = "grp_b";
    EXPECT_EQ(group_collapsed(groups, "grp_a"), true);
    EXPECT_EQ(group_collapsed(groups, "grp_b"), false);
    // An unknown id and a missing list of groups both give no value, which keeps "not found" apart
    // from "found and expanded".
    EXPECT_EQ(group_collapsed(groups, "grp_c"), std::nullopt);
    EXPECT_EQ(group_collapsed(std::nullopt, "grp_a"), std::nullopt);
}

TEST(BridgeDispatch, OpenExternalHandsWebAndMailLinksToTheDesktop) {
    auto host = std::make_shared<FakeHost>();
    auto answer = call(host, "openExternal", {"https://a.example/path?q=1"});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    // This is a text, so it passes the reader and is refused for its scheme; the 7 below does not
    // get that far and fails as an argument.
    answer = call(host, "openExternal", {"file:///etc/passwd"});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Only web and mail links can be opened outside the browser.");
    answer = call(host, "openExternal", {7});
    EXPECT_EQ(answer.value, "argument 1 must be text");
    // Three calls, one link opened: the two refused ones never reached the desktop.
    ASSERT_EQ(host->desktop_.opened.size(), 1u);
    EXPECT_EQ(host->desktop_.opened[0], "https://a.example/path?q=1");
}

TEST(BridgeDispatch, ListsReadTheirWorkspaceAndLimit) {
    auto host = std::make_shared<FakeHost>();
    struct Row {
        const char* method;
        Args args;
        const char* asked;
    };
    // The host notes the list, the workspace or * for none, and the limit for history. An empty
    // text or a number is no workspace, so "" and 7 both give *. The limit 2.5 is not an integer
    // and becomes the default 500, while -3 and 10000 are passed on unchanged.
    const Row rows[] = {
        {"listHistory", {}, "history * 500"},
        {"listHistory", {"ws_1", 2.5}, "history ws_1 500"},
        {"listHistory", {"", -3}, "history * -3"},  // the limit is brought into range by the command
        {"listHistory", {7, 10000}, "history * 10000"},
        {"listBookmarks", {"ws_2"}, "bookmarks ws_2"},
        {"listBookmarks", {nullptr}, "bookmarks *"},
        {"listDownloads", {"ws_1"}, "downloads ws_1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + Json(row.args).dump());
        // The host adds to this record on each call, so without clearing it the size check would
        // fail from the second row on.
        host->asked.clear();
        auto answer = call(host, row.method, row.args);
        EXPECT_TRUE(answer.ok);
        ASSERT_EQ(host->asked.size(), 1u);
        EXPECT_EQ(host->asked[0], row.asked);
    }
}

TEST(BridgeDispatch, GetInitialReadsTheActiveWorkspacesListsInOrder) {
    auto host = std::make_shared<FakeHost>();
    host->with_state([](tarnix::state::AppState& s) { s = tarnix::bridge::testing::populated_state(2, 1); });
    // Makes the second workspace the active one, so that code reading the first workspace by
    // mistake shows up in the names below.
    host->with_state([](tarnix::state::AppState& s) { s.active_workspace_id = "ws_2"; });
    auto answer = call(host, "getInitial", {"ignored"});
    // On failure the value is the error text, which cannot be indexed by key, so the test has to
    // stop here.
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(host->asked, (std::vector<std::string>{"bookmarks ws_2", "history ws_2 500", "downloads ws_2"}));
    EXPECT_EQ(answer.value["state"]["activeWorkspaceId"], "ws_2");
    EXPECT_EQ(answer.value["state"]["workspaces"].size(), 2u);
    // The fake host fills each list with the list's own name, so two lists put under each other's
    // key would be noticed.
    EXPECT_EQ(answer.value["bookmarks"], Json::array({"bookmarks"}));
    EXPECT_EQ(answer.value["history"], Json::array({"history"}));
    EXPECT_EQ(answer.value["downloads"], Json::array({"downloads"}));
    EXPECT_TRUE(host->published().empty()) << "reading publishes nothing";

    // The first failing list fails the call, and the later ones are not read.
    host->asked.clear();
    host->failing_list = "history";
    answer = call(host, "getInitial");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "database error: disk I/O error");
    // The failing read is recorded as well; the entry that must not appear is "downloads ws_2".
    EXPECT_EQ(host->asked, (std::vector<std::string>{"bookmarks ws_2", "history ws_2 500"}));
}
