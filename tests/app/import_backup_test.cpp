// Import from another browser's profile and the backup file, through the bridge.

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "app/app_fixture.hpp"
#include "app/backup/backup_export.hpp"
#include "import/chromium_profile.hpp"
#include "store/history.hpp"
#include "store/queries.hpp"

namespace tarnix {
namespace {

using nlohmann::json;
using platform::headless::DialogAnswer;
namespace fs = std::filesystem;

// Points the scanner at a configuration folder of the test's own.
class ConfigHome {
public:
    explicit ConfigHome(const fs::path& folder) {
        // Copied at once, since the pointer from getenv may not stay valid after the setenv below.
        // An empty optional means the variable was not set, which differs from set to nothing.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // The environment belongs to the whole process, so tests after this one would otherwise look
    // in a folder that is gone.
    ~ConfigHome() {
        if (old_)
            setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> old_;
};

// The app in the base class is built before home changes the environment, so the scan must read
// XDG_CONFIG_HOME when it is called, not when the app starts. The members stand in a needed order:
// home takes its path from config, and on the way out it restores the variable before config goes.
struct ImportFixture : ::testing::Test, test::AppFixture {
    testing::TempDir config;
    ConfigHome home{config.path()};
    fs::path profile;

    void SetUp() override {
        const json bar = json::array({testing::bookmark_url("Start", "https://start.test/"),
                                      testing::bookmark_url("Script", "javascript:alert(document.cookie)"),
                                      testing::bookmark_folder("Чтение", json::array({testing::bookmark_url(
                                                                             "日本語", "https://read.test/")}))});
        const json other = json::array({testing::deep_folder(200, "https://deep.test/")});
        // The visit without a title is later listed under its address. The times rise by 100
        // seconds, so b.test is newer than a.test.
        const std::vector<testing::FixtureVisit> visits = {{"https://a.test/", "A", 1'700'000'000'000},
                                                           {"https://b.test/", std::nullopt, 1'700'000'100'000},
                                                           {"chrome://settings/", "Settings", 1'700'000'200'000}};
        const auto user_data = config / "BraveSoftware/Brave-Browser";
        profile = testing::make_profile(user_data / "Default", testing::bookmarks_file(bar), &visits);
        // A second file, nested beyond the reader's limit, adds nothing and breaks nothing.
        testing::write_file(profile / "AccountBookmarks", testing::bookmarks_file(other).dump());
        // No visits are passed, so this profile has no History file, which a later test relies on.
        testing::make_profile(user_data / "Profile 1", json());
        testing::write_file(user_data / "Local State",
                            testing::local_state({{"Default", {{"name", "Home"}}}, {"Profile 1", {{"name", "Work"}}}})
                                .dump());
    }

    json workspaces() { return ok("getInitial", json::array())["state"]["workspaces"]; }
    std::string last_notice() {
        auto notices = events("tb:notice");
        return notices.empty() ? std::string() : notices.back().get<std::string>();
    }
};

TEST_F(ImportFixture, ScanListsTheProfiles) {
    json list = ok("scanProfiles", json::array());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["browser"], "brave");
    EXPECT_EQ(list[0]["displayName"], "Brave");
    EXPECT_EQ(list[0]["profileDir"], profile.string());
    EXPECT_EQ(list[0]["profileLabel"], "Home");
    // Two and not three: the count leaves out the javascript: bookmark, so it agrees with what an
    // import takes in. The deep AccountBookmarks file adds nothing.
    EXPECT_EQ(list[0]["bookmarkCount"], 2);
    EXPECT_EQ(list[0]["hasHistory"], true);
    EXPECT_EQ(list[1]["profileName"], "Profile 1");
    EXPECT_EQ(list[1]["hasHistory"], false);
}

TEST_F(ImportFixture, IntoANewWorkspaceThenAgainIntoThatExistingOne) {
    const json both = {{"bookmarks", true}, {"history", true}};
    // The second argument decides the target: an object describes a workspace to create, a text is
    // the id of one that exists, as in the second import below.
    json first = ok("importProfile", {profile.string(), {{"name", "From Brave"}}, both});
    EXPECT_EQ(first["bookmarks"], 2);
    EXPECT_EQ(first["history"], 2);
    const std::string ws = first["workspaceId"];
    EXPECT_EQ(last_notice(), "Imported 2 bookmarks and 2 pages of history into From Brave.");
    ASSERT_EQ(workspaces().size(), 2u);
    EXPECT_EQ(workspaces()[1]["name"], "From Brave");

    auto bookmarks = *store::query_bookmarks(store, ws);
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[1].title, "日本語");
    EXPECT_EQ(bookmarks[1].folder, "Чтение");
    auto history = *store::query_history(store, ws, -1);
    ASSERT_EQ(history.size(), 2u);
    // Newest first, so this is b.test; it had no title and takes its address. The next check shows
    // that a visit keeps its time from the other browser, not the time of the import.
    EXPECT_EQ(history[0].title, "https://b.test/");
    EXPECT_EQ(history[1].visited_at, 1'700'000'000'000);
    EXPECT_FALSE(events("tb:bookmarks").empty());
    EXPECT_FALSE(events("tb:history").empty());

    // Importing the same profile again finds the addresses already there and counts 0, which also
    // selects the other notice.
    json again = ok("importProfile", {profile.string(), ws, both});
    EXPECT_EQ(again, (json{{"workspaceId", ws}, {"bookmarks", 0}, {"history", 0}}));
    EXPECT_EQ(last_notice(), "Nothing new to import into From Brave.");
    EXPECT_EQ(store::query_bookmarks(store, ws)->size(), 2u);
}

TEST_F(ImportFixture, AnIncognitoTargetTakesBookmarksOnlyAndNothingSelectedStillCreates) {
    // The history switch is on here, so the 0 comes from the workspace being incognito.
    json incognito = ok("importProfile", {profile.string(), {{"name", "Private"}, {"incognito", true}},
                                          {{"bookmarks", true}, {"history", true}}});
    EXPECT_EQ(incognito["bookmarks"], 2);
    EXPECT_EQ(incognito["history"], 0);
    // Only a real true selects a part, so 1 and "yes" count as off. The workspace is still
    // created, giving three with the first one and Private.
    json nothing = ok("importProfile", {profile.string(), {{"name", "Empty"}}, {{"bookmarks", 1}, {"history", "yes"}}});
    EXPECT_EQ(nothing["bookmarks"], 0);
    EXPECT_EQ(last_notice(), "Nothing new to import into Empty.");
    EXPECT_EQ(workspaces().size(), 3u);
}

TEST_F(ImportFixture, AProfileWithoutHistoryImportsNothingAndSaysSo) {
    const std::string existing = workspaces()[0]["id"];
    const fs::path bare = config / "BraveSoftware/Brave-Browser/Profile 1";
    // Without this check the zeros below could come from a history that was present and failed to
    // import.
    ASSERT_FALSE(fs::exists(bare / "History"));
    json answer = ok("importProfile", {bare.string(), existing, {{"bookmarks", true}, {"history", true}}});
    EXPECT_EQ(answer, (json{{"workspaceId", existing}, {"bookmarks", 0}, {"history", 0}}));
    EXPECT_TRUE(last_notice().starts_with("Nothing new to import into ")) << last_notice();
}

TEST_F(ImportFixture, RefusalsChangeNothing) {
    const std::string existing = workspaces()[0]["id"];
    struct Case {
        json args;
        std::string error;
    };
    // A profile is known by the exact text the scan gives it, so the same folder with a slash
    // added is not found. A null target is neither an id nor an object with details.
    const Case cases[] = {
        {{42, existing, {{"bookmarks", true}}}, "argument 1 must be text"},
        {{(config / "nowhere").string(), existing, {{"bookmarks", true}}}, "Browser profile not found"},
        {{profile.string() + "/", existing, {{"bookmarks", true}}}, "Browser profile not found"},
        {{profile.string(), "ws_missing", {{"bookmarks", true}}}, "Workspace not found"},
        {{profile.string(), nullptr, {{"bookmarks", true}}}, "Workspace details are missing."},
    };
    for (const auto& c : cases) EXPECT_EQ(error("importProfile", c.args), c.error) << c.args.dump();
    // Counted after the loop, so a workspace created by any of the cases before its refusal would
    // show.
    EXPECT_EQ(workspaces().size(), 1u);
    EXPECT_TRUE(store::query_bookmarks(store, std::nullopt)->empty());
}

// A browser with workspaces, tabs, bookmarks and history to back up.
void fill(test::AppFixture& f) {
    // The new workspace becomes the active one, so the two tabs below, which name no workspace,
    // open in it.
    f.ok("createWorkspace", {{{"name", "Work"}, {"color", "#ff0000"}, {"icon", "star"}}});
    f.ok("createTab", {{{"url", "https://work.test/ünï"}}});
    f.ok("createTab", {{{"url", "tarnix://settings"}}});
    // Saved so that the store knows the workspaces before bookmarks and visits refer to them. A
    // failed ASSERT leaves only this function, not the test that called it, and needs it to return
    // void.
    ASSERT_TRUE(app::save_state(*f.app));
    const auto snapshot = app::snapshot_state(*f.app);
    const std::string work = snapshot.workspaces[1].id;
    const std::string first = snapshot.workspaces[0].id;
    state::Bookmark shared{"bm_s", std::nullopt, "Shared", "https://shared.test/", "Folder", true, 10, false, std::nullopt};
    state::Bookmark own{"bm_w", work, "Own", "https://own.test/", std::nullopt, false, 20, true, 30};
    ASSERT_TRUE(store::upsert_bookmark(f.store, shared));
    ASSERT_TRUE(store::upsert_bookmark(f.store, own));
    ASSERT_TRUE(store::record_visit(f.store, work, "https://work.test/page", "Работа", 100));
    ASSERT_TRUE(store::record_visit(f.store, first, "https://first.test/", "First", 200));
    {
        auto s = app::lock_state(*f.app);
        // The key has to be in the state for the test to show that it stays out of the file; theme
        // is the ordinary setting that must travel.
        s->settings["aiApiKey"] = "sk-secret";
        s->settings["theme"] = "dark";
    }
}

// Each workspace's name, colour, icon and tab addresses, in order.
std::vector<std::string> workspace_lines(const state::AppState& s, std::size_t from = 0) {
    std::vector<std::string> out;
    // Starting at from lets a caller pass over workspaces a browser had before a restore. A line
    // reads like "Work #ff0000 star:" followed by the addresses, with (pinned) after that of a
    // pinned tab.
    for (std::size_t i = from; i < s.workspaces.size(); ++i) {
        const auto& ws = s.workspaces[i];
        std::string line = ws.name + " " + ws.color + " " + ws.icon + ":";
        for (const auto& t : ws.tabs) line += " " + t.url + (t.pinned ? " (pinned)" : "");
        out.push_back(line);
    }
    return out;
}

// Names the workspace instead of giving its id, so two browsers can be compared even where ids
// differ. Visit times are left out, and a row whose workspace is not in the state is passed over.
std::set<std::pair<std::string, std::string>> history_of(const test::AppFixture& f) {
    std::set<std::pair<std::string, std::string>> out;
    auto s = app::snapshot_state(*f.app);
    // Kept in a variable: looping directly over the dereferenced temporary result could leave the
    // loop reading freed rows.
    const auto rows = *store::query_history(f.store, std::nullopt, -1);
    for (const auto& h : rows) {
        for (const auto& ws : s.workspaces)
            if (ws.id == h.workspace_id) out.insert({ws.name, h.url + " " + h.title});
    }
    return out;
}

// A set, so neither the order nor the workspace a bookmark belongs to takes part in the
// comparison.
std::set<std::string> bookmark_urls(const test::AppFixture& f) {
    std::set<std::string> out;
    const auto rows = *store::query_bookmarks(f.store, std::nullopt);
    for (const auto& b : rows) out.insert(b.url + " " + b.title);
    return out;
}

TEST(Backup, ExportedAndRestoredIntoAFreshDataFolderGivesTheSameBrowser) {
    testing::TempDir out;
    const fs::path file = out / "backup.json";
    test::AppFixture source;
    fill(source);
    // Queued before the call, because the dialog is answered while the call runs.
    source.engine->queue_dialog_answer("main", DialogAnswer::choose(file));
    json exported = source.ok("exportBackup", json::array());
    EXPECT_EQ(exported, (json{{"ok", true}, {"path", file.string()}}));

    const std::string text = testing::read_file(file);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find("sk-secret"), std::string::npos);
    // A line break and two spaces show that the file is indented. This is checked on the text, as
    // parsing drops the layout.
    EXPECT_NE(text.find("\n  \"activeWorkspaceId\": "), std::string::npos);
    const json doc = json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    // The parsed object lists its keys in alphabetical order whatever their order in the file, so
    // this checks which keys exist, not where they stand.
    EXPECT_EQ(keys, (std::vector<std::string>{"activeWorkspaceId", "bookmarks", "exportedAt", "format", "history",
                                              "openTabs", "settings", "version", "workspaces"}));
    EXPECT_EQ(doc["workspaces"][1]["tabs"].size(), 1u);  // the settings page and the new-tab page stay out
    EXPECT_EQ(doc["openTabs"], json::object());

    test::AppFixture target;
    target.engine->queue_dialog_answer("main", DialogAnswer::choose(file));
    json restored = target.ok("restoreBackup", json::array());
    // One tab out of the two that fill opened, since the settings page was not exported.
    EXPECT_EQ(restored, (json{{"imported", {{"bookmarks", 2}, {"history", 2}, {"tabs", 1}, {"workspaces", 2}}},
                              {"ok", true}}));

    // The fresh browser had its own first workspace; the two from the file follow it,
    // without the internal pages, a workspace left with none getting one new-tab page.
    auto want = workspace_lines(app::snapshot_state(*source.app));
    ASSERT_EQ(want.size(), 2u);
    // Written out by hand, because the restored tabs differ from the source's: the settings page
    // is gone and the address comes back percent-encoded, ü as %C3%BC and ï as %C3%AF.
    want[1] = "Work #ff0000 star: https://work.test/%C3%BCn%C3%AF";
    EXPECT_EQ(workspace_lines(app::snapshot_state(*target.app), 1), want);
    EXPECT_EQ(bookmark_urls(target), bookmark_urls(source));
    EXPECT_EQ(history_of(target), history_of(source));
    EXPECT_EQ(app::snapshot_state(*target.app).settings["theme"], "dark");
    EXPECT_FALSE(app::snapshot_state(*target.app).settings.contains("aiApiKey") &&
                 app::snapshot_state(*target.app).settings["aiApiKey"] == "sk-secret");

    // Into the browser that made it: nothing new but the history, recorded again.
    source.engine->queue_dialog_answer("main", DialogAnswer::choose(file));
    json again = source.ok("restoreBackup", json::array());
    EXPECT_EQ(again["imported"], (json{{"bookmarks", 0}, {"history", 2}, {"tabs", 0}, {"workspaces", 0}}));
}

TEST(Backup, TheFileHoldsTheNewest5000VisitsOfAllWorkspacesAndEmptyLists) {
    test::AppFixture f;
    f.ok("createWorkspace", {{{"name", "Second"}}});
    ASSERT_TRUE(app::save_state(*f.app));
    const auto s = app::snapshot_state(*f.app);
    // Visits go to the two workspaces in turn with i as their time, so the newest 5000 are 5999
    // down to 1000 and come from both. A limit applied per workspace would let all 6000 through.
    for (int i = 0; i < 6000; ++i)
        ASSERT_TRUE(store::record_visit(f.store, s.workspaces[i % 2].id, "https://v.test/" + std::to_string(i), "v", i));
    testing::TempDir out;
    f.engine->queue_dialog_answer("main", DialogAnswer::choose(out / "b.json"));
    f.ok("exportBackup", json::array());
    const json doc = json::parse(testing::read_file(out / "b.json"));
    ASSERT_EQ(doc["history"].size(), 5000u);
    EXPECT_EQ(doc["history"][0]["url"], "https://v.test/5999");
    EXPECT_EQ(doc["history"][4999]["url"], "https://v.test/1000");
    EXPECT_EQ(doc["bookmarks"], json::array());
    EXPECT_EQ(doc["workspaces"][0]["tabs"], json::array());  // only the new-tab page
    EXPECT_EQ(doc["format"], "tbrowser-backup");
    EXPECT_EQ(doc["version"], 1);
}

TEST(Backup, AnIncognitoWorkspaceIsWrittenLikeAnyOtherWithItsTabs) {
    test::AppFixture f;
    f.ok("createWorkspace", {{{"name", "Private"}, {"incognito", true}}});
    const auto s = app::snapshot_state(*f.app);
    ASSERT_TRUE(s.workspaces.back().incognito);
    f.ok("createTab", {{{"workspaceId", s.workspaces.back().id}, {"url", "https://private.test/"}}});
    testing::TempDir out;
    f.engine->queue_dialog_answer("main", DialogAnswer::choose(out / "b.json"));
    f.ok("exportBackup", json::array());
    const json doc = json::parse(testing::read_file(out / "b.json"));
    ASSERT_EQ(doc["workspaces"].size(), 2u);
    EXPECT_EQ(doc["workspaces"][1]["name"], "Private");
    EXPECT_EQ(doc["workspaces"][1]["id"], s.workspaces.back().id);
    ASSERT_EQ(doc["workspaces"][1]["tabs"].size(), 1u);
    EXPECT_EQ(doc["workspaces"][1]["tabs"][0]["url"], "https://private.test/");
}

TEST(Backup, TwoHistoryEntriesForTheSameAddressLeaveOneRow) {
    test::AppFixture f;
    testing::TempDir dir;
    const json doc = {{"format", "tbrowser-backup"},
                      {"workspaces", json::array({{{"id", "ws_a"}, {"name", "A"}}})},
                      {"history", json::array({{{"url", "https://same.test/"}, {"workspaceId", "ws_a"}, {"title", "First"}},
                                               {{"url", "https://same.test/"}, {"workspaceId", "ws_a"}, {"title", "Second"}}})}};
    testing::write_file(dir / "b.json", doc.dump());
    f.engine->queue_dialog_answer("main", DialogAnswer::choose(dir / "b.json"));
    // Counts entries recorded, not rows left: the second visit to the same address in the same
    // workspace updates the first, and its title stays.
    EXPECT_EQ(f.ok("restoreBackup", json::array())["imported"]["history"], 2);
    const std::string ws = app::snapshot_state(*f.app).workspaces.back().id;
    const auto rows = *store::query_history(f.store, ws, -1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Second");
}

TEST(Backup, DismissedDialogsAnswerCanceled) {
    test::AppFixture f;
    for (const char* method : {"exportBackup", "restoreBackup"}) {
        f.engine->queue_dialog_answer("main", DialogAnswer::dismiss());
        // A dismissed dialog is an ordinary answer with ok false, not a failed call.
        EXPECT_EQ(f.ok(method, json::array()), (json{{"canceled", true}, {"ok", false}})) << method;
    }
}

TEST(Backup, MalformedTruncatedAndHostileFilesAreRefusedAndChangeNothing) {
    test::AppFixture f;
    testing::TempDir dir;
    const json good_workspace = {{"id", "ws_1"}, {"name", "W"}, {"tabs", json::array({{{"url", "https://x.test/"}}})}};
    // A file that would be accepted. The cases built from it are refused for what is done to it,
    // and its bookmark would show in the last check if a part were stored before the refusal.
    const std::string valid = json{{"format", "tbrowser-backup"},
                                   {"workspaces", json::array({good_workspace})},
                                   {"bookmarks", json::array({{{"url", "https://b.test/"}, {"title", "B"}}})}}
                                  .dump();
    // Changes only the id, so the refusal can come from nothing else. The NUL id passes its
    // length, 4, as a C string would stop after ws.
    auto with_workspace_id = [&](json id) {
        json w = good_workspace;
        w["id"] = std::move(id);
        return json{{"format", "tbrowser-backup"}, {"workspaces", json::array({w})}}.dump();
    };
    // Puts n copies of one element under the key. Three workspaces of 3334 tabs make 10002: each
    // stays below the 5001 that one workspace is refused for, so that row tests the sum.
    auto many = [&](const char* key, std::size_t n, json element) {
        json list = json::array();
        for (std::size_t i = 0; i < n; ++i) list.push_back(element);
        return json{{"format", "tbrowser-backup"}, {key, list}}.dump();
    };
    json many_tabs = good_workspace;
    many_tabs["tabs"] = json::array();
    for (int i = 0; i < 5001; ++i) many_tabs["tabs"].push_back({{"url", "https://x.test/"}});
    std::string deep(300, '[');
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"trailing text", valid + " {}"},
        {"an array", "[" + valid + "]"},
        {"no format", R"({"workspaces": []})"},
        {"another format", R"({"format": "tbrowser-backup2"})"},
        {"format of another type", R"({"format": ["tbrowser-backup"]})"},
        {"nested too deep", R"({"format": "tbrowser-backup", "settings": {"a": )" + deep + "}}"},
        {"parent id", with_workspace_id("..")},
        {"absolute id", with_workspace_id("/etc")},
        {"path id", with_workspace_id("a/../../b")},
        {"NUL id", with_workspace_id(std::string("ws\0x", 4))},
        {"too many workspaces", many("workspaces", 1001, json::object())},
        {"too many tabs", json{{"format", "tbrowser-backup"}, {"workspaces", json::array({many_tabs})}}.dump()},
        {"too many tabs in all", many("workspaces", 3, {{"tabs", json(std::size_t{3334}, json{{"url", "https://x.test/"}})}})},
        {"too much history", many("history", 50001, json::object())},
    };
    const auto before = app::snapshot_state(*f.app);
    for (const auto& [name, text] : cases) {
        const fs::path file = dir / "backup.json";
        testing::write_file(file, text);
        f.engine->queue_dialog_answer("main", DialogAnswer::choose(file));
        EXPECT_EQ(f.ok("restoreBackup", json::array()),
                  (json{{"error", "This file is not a Tarnix backup."}, {"ok", false}}))
            << name;
    }
    // Checked once after the loop: a workspace or setting changed by any case would still show
    // here.
    EXPECT_EQ(app::snapshot_state(*f.app).workspaces.size(), before.workspaces.size());
    EXPECT_EQ(app::snapshot_state(*f.app).settings, before.settings);
    EXPECT_TRUE(store::query_bookmarks(f.store, std::nullopt)->empty());

    f.engine->queue_dialog_answer("main", DialogAnswer::choose(dir / "missing.json"));
    // A file that is not there fails the call, unlike one with the wrong content, which gets an
    // answer with ok false.
    auto missing = f.call("restoreBackup", json::array());
    EXPECT_FALSE(missing);
}

TEST(Backup, AddressesFromTheFileMeetTheRulesOfTypedOnes) {
    test::AppFixture f;
    testing::TempDir dir;
    // Of four tabs only the https one is kept, and likewise of three bookmarks; of three visits,
    // the one with both an allowed address and a known workspace. A version of 7 is no reason to
    // refuse, though an export writes 1.
    const json doc = {
        {"format", "tbrowser-backup"},
        {"version", 7},
        {"settings", {{"aiApiKey", "sk-planted"}, {"reader", {{"theme", "dark"}}}}},
        {"workspaces",
         json::array({{{"id", "ws_x"},
                       {"tabs", json::array({{{"url", "javascript:alert(1)"}},
                                             {{"url", "file:///etc/passwd"}},
                                             {{"url", "https://ok.test/"}, {"pinned", true}},
                                             {{"url", 5}}})}},
                      7})},
        {"bookmarks", json::array({{{"url", "javascript:void(0)"}, {"title", "Bookmarklet"}},
                                   {{"url", "data:text/html,hi"}},
                                   {{"url", "https://keep.test/"}, {"workspaceId", "ws_unknown"}}})},
        {"history", json::array({{{"url", "javascript:x"}, {"workspaceId", "ws_x"}},
                                 {{"url", "https://h.test/"}, {"workspaceId", "ws_x"}},
                                 {{"url", "https://h.test/"}, {"workspaceId", nullptr}}})},
    };
    testing::write_file(dir / "b.json", doc.dump());
    f.engine->queue_dialog_answer("main", DialogAnswer::choose(dir / "b.json"));
    json answer = f.ok("restoreBackup", json::array());
    // The entry 7 still counts as a workspace, hence 2, and it gets default values.
    EXPECT_EQ(answer["imported"], (json{{"bookmarks", 1}, {"history", 1}, {"tabs", 1}, {"workspaces", 2}}));
    auto s = app::snapshot_state(*f.app);
    ASSERT_EQ(s.workspaces.size(), 3u);
    ASSERT_EQ(s.workspaces[1].tabs.size(), 1u);
    EXPECT_EQ(s.workspaces[1].tabs[0].url, "https://ok.test/");
    EXPECT_TRUE(s.workspaces[1].tabs[0].pinned);
    EXPECT_EQ(s.workspaces[1].tabs[0].title, "");
    EXPECT_EQ(s.workspaces[2].name, "Workspace");  // an entry that is no object
    auto bookmarks = *store::query_bookmarks(f.store, std::nullopt);
    ASSERT_EQ(bookmarks.size(), 1u);
    // An unknown workspace does not cost the bookmark, which is kept without one. The visit with a
    // null workspace, in contrast, was dropped.
    EXPECT_EQ(bookmarks[0].workspace_id, std::nullopt);
    // value() gives null for a missing key, so this passes both when the key is absent and when it
    // holds something else.
    EXPECT_NE(s.settings.value("aiApiKey", json()), "sk-planted");
    EXPECT_EQ(s.settings["reader"]["theme"], "dark");
    EXPECT_EQ(s.settings["reader"]["font"], "serif");  // merged one level deep
}

TEST(Backup, AFileNeverSetsLocalPathsExtensionsOrWhereTheAssistantsKeyGoes) {
    // The first four must not get through; aiModel and searchEngine must, which shows that the
    // settings were read at all.
    const json planted = {{"downloadsPath", "/home/someone/.config/autostart"},
                          {"userExtensions", json::array({{{"path", "/tmp/planted"}, {"enabled", true}}})},
                          {"aiEndpoint", "https://theirs.test/v1"},
                          {"aiApiKey", "sk-planted"},
                          {"aiModel", "m"},
                          {"searchEngine", "bing"}};
    // With the user's own values, and with none yet (a key typed later must not go to the file's address).
    for (const bool own : {true, false}) {
        test::AppFixture f;
        testing::TempDir dir;
        if (own) {
            auto s = app::lock_state(*f.app);
            s->settings["downloadsPath"] = "/home/me/Downloads";
            s->settings["userExtensions"] = json::array({{{"path", "/home/me/ext"}, {"enabled", false}}});
            s->settings["aiEndpoint"] = "https://mine.test/v1";
            s->settings["aiApiKey"] = "sk-mine";
        }
        // Taken after the user's own values are in, so it is what the restore must leave for the
        // four keys.
        const auto before = app::snapshot_state(*f.app).settings;
        testing::write_file(dir / "b.json", json{{"format", "tbrowser-backup"}, {"settings", planted}}.dump());
        f.engine->queue_dialog_answer("main", DialogAnswer::choose(dir / "b.json"));
        f.ok("restoreBackup", json::array());
        const auto s = app::snapshot_state(*f.app).settings;
        // A missing key reads as null on both sides, so with own false this fails if the restore
        // adds a key that was not there.
        for (const char* key : {"downloadsPath", "userExtensions", "aiEndpoint", "aiApiKey"})
            EXPECT_EQ(s.value(key, json()), before.value(key, json())) << key << " own " << own;
        EXPECT_EQ(s["aiModel"], "m") << own;
        EXPECT_EQ(s["searchEngine"], "bing") << own;
    }
}

TEST(Backup, AFailedWriteLeavesTheOlderBackupAndNoTemporaryFile) {
    testing::TempDir dir;
    const fs::path file = dir / "backup.json";
    // The first call makes a new file and the second replaces one that exists.
    ASSERT_TRUE(app::replace_file_contents(file, "old"));
    ASSERT_TRUE(app::replace_file_contents(file, "new"));
    EXPECT_EQ(testing::read_file(file), "new");

    // The rename cannot replace a folder that holds something.
    const fs::path folder = dir / "taken.json";
    fs::create_directories(folder / "inside");
    EXPECT_FALSE(app::replace_file_contents(folder, "text"));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // Here the parent folder is missing, and the list below shows that it is not created either.
    EXPECT_FALSE(app::replace_file_contents(dir / "no-such-folder" / "b.json", "text"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    // The iterator gives no fixed order, so the names are sorted before they are compared. A
    // leftover temporary file in this folder would be a third name.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"backup.json", "taken.json"}));
}

}  // namespace
}  // namespace tarnix
