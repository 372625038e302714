/*
 * Runs the workspace commands on a real application with a headless engine, a store and profile
 * folders on disk, and checks that all of them agree afterwards. The fixture gives new tabs a web
 * address as home page, so showing a workspace leads to a webview that can be inspected. Commands
 * go through call; the helpers read the state, the engine's record, the database rows and the
 * folders. The last two tests take finer control: one replaces the folder removal with a failing
 * one, the other holds the webview maps to force an overlap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include <asio/detached.hpp>
#include <asio/use_future.hpp>

#include "../util/test_async.hpp"
#include "app/commands/workspace_commands.hpp"
#include "app/publication/apply_state_change.hpp"
#include "app_fixture.hpp"
#include "state/state_ops.hpp"
#include "store/history.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The home page of these tests, a web address so that a new tab gets a webview.
constexpr const char* kHome = "https://home.test/";

// Repeats a piece of text, which may be a character of several bytes; the length in bytes is the
// piece's length times the count.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Workspace commands on a real application, its log captured.
// New tabs open a web page, so every workspace shown has a tab webview.
struct Workspaces : ::testing::Test, test::LogCapture, test::AppFixture {
    // The workspace and the tab the application starts with, kept because later commands change
    // which one is active.
    std::string first_id, first_tab;

    // Prepares the starting state before a command runs. The starting tab also gets a web address,
    // but no webview until its workspace is shown.
    Workspaces() {
        auto s = app::lock_state(*app);
        s->settings["homePage"] = kHome;
        first_id = s->workspaces.at(0).id;
        first_tab = s->workspaces.at(0).tabs.at(0).id;
        s->workspaces[0].tabs[0].url = "https://first.test/";
    }

    std::string error_of(const std::string& method, json args) {
        auto answer = call(method, std::move(args));
        // An unexpected success becomes a text too, so a comparison with the expected error fails
        // and shows the answer.
        return answer ? "answered " + answer->dump() : answer.error().display();
    }
    // Creates a workspace and returns its id. A refusal is thrown, since an ASSERT cannot be used
    // in a function that returns a value.
    std::string create(json details = json::object()) {
        auto id = call("createWorkspace", {std::move(details)});
        if (!id) throw std::runtime_error(id.error().display());
        return id->get<std::string>();
    }
    state::AppState snapshot() { return app::snapshot_state(*app); }
    // The workspace as JSON, or null if the id is unknown. The snapshot is kept in a variable
    // because the search returns a pointer into it.
    json workspace_json(const std::string& id) {
        auto s = snapshot();
        const state::Workspace* ws = state::find_workspace(s, id);
        return ws ? state::workspace_to_json_value(*ws) : json();
    }
    // Syncs first so that pending webview work is done; empty means that the tab has no webview at
    // all, which is not the same as a hidden one.
    std::optional<platform::headless::ViewState> view_of(const std::string& tab_id) {
        engine->sync();
        return engine->view("tab-" + tab_id);
    }
    // How often the tab's webview was closed.
    std::size_t closes(const std::string& tab_id) {
        engine->sync();
        std::size_t n = 0;
        // The closing is recorded for the main window with the webview's label as an argument, so
        // the record survives the webview.
        for (const auto& c : engine->calls_of("main"))
            n += c.op == "close_webview" && c.args["label"] == "tab-" + tab_id;
        return n;
    }
    std::filesystem::path folder(const std::string& id) { return dir / "profiles" / id; }
    // Runs a query with one placeholder for the id that yields a single number in its first
    // column, such as a count.
    std::int64_t count_rows(const std::string& sql, const std::string& id) {
        auto c = store.connection();
        auto s = (*c)->prepare(sql);
        (void)s->bind_all(id);
        (void)s->step();
        return *s->integer_at(0);
    }
};

// Holds the webview maps until `release` is notified; `held` is set once they are.
asio::awaitable<void> hold_maps(std::shared_ptr<webview_manager::WebviewManager> webviews, util::Notify* release,
                                std::promise<void>* held) {
    auto maps = co_await webviews->lock_maps();
    // Set only after the lock is taken, so whoever waits for it knows that the maps are busy.
    held->set_value();
    co_await release->wait();
}

}  // namespace

TEST_F(Workspaces, CreatedWorkspaceIsActiveWithOneHomeTabAndItsWebview) {
    // Publications are counted before the call, since the application may already have sent some
    // while starting.
    const auto before = states().size();
    std::string id = create();
    json ws = workspace_json(id);
    EXPECT_TRUE(id.starts_with("ws_")) << id;
    EXPECT_EQ(ws["name"], "Workspace");
    EXPECT_EQ(ws["color"], "#7c5cff");
    EXPECT_EQ(ws["icon"], "briefcase");
    EXPECT_EQ(ws["partition"], "persist:" + id);
    EXPECT_EQ(ws["incognito"], false);
    ASSERT_EQ(ws["tabs"].size(), 1u);
    // The tab opens at the configured home page, as the details name no address.
    EXPECT_EQ(ws["tabs"][0]["url"], kHome);
    EXPECT_EQ(ws["activeTabId"], ws["tabs"][0]["id"]);
    EXPECT_EQ(snapshot().active_workspace_id, id);

    auto published = states();
    ASSERT_EQ(published.size(), before + 1) << "one publication";
    EXPECT_EQ(published.back()["activeWorkspaceId"], id);
    auto view = view_of(ws["tabs"][0]["id"].get<std::string>());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->visible);
    // Creating another workspace must not build webviews for the one it replaces on screen.
    EXPECT_FALSE(view_of(first_tab)) << "the first workspace's tab never showed";

    // The autosave that the publication woke writes its row.
    EXPECT_TRUE(eventually([&] { return count_rows("SELECT count(*) FROM profiles WHERE id = ?", id) == 1; }));
}

TEST_F(Workspaces, CreationDetailsAreMergedWithoutTheFixedKeys) {
    const std::string forty(40, 'n');
    // The details sent and the keys to look for in the result; keys not listed are not compared.
    struct Case {
        const char* name;
        json details;
        json expect;  // keys of the result
    } cases[] = {
        {"trimmed name, own colour and icon", {{"name", "  Work  "}, {"color", "#112233"}, {"icon", "star"}},
         {{"name", "Work"}, {"color", "#112233"}, {"icon", "star"}}},
        {"50 characters cut to 40, not bytes", {{"name", std::string(10, 'x') + std::string(40, 'n')}},
         {{"name", std::string(10, 'x') + std::string(30, 'n')}}},
        {"multi-byte characters count once", {{"name", repeat("\xC3\xA9", 45)}}, {{"name", repeat("\xC3\xA9", 40)}}},
        {"a missing name is Workspace", {{"color", "#000000"}},
         {{"name", "Workspace"}}},
        {"other keys are taken", {{"muted", true}, {"avatar", "cat"}, {"locale", "de-DE"}},
         {{"muted", true}, {"avatar", "cat"}, {"locale", "de-DE"}}},
    };
    // The limit of 40 counts characters. 10 x and 40 n become 10 x and 30 n; 45 two-byte
    // characters, 90 bytes, become 40 characters, 80 bytes, with none cut in half.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json ws = workspace_json(create(c.details));
        for (const auto& [key, value] : c.expect.items()) EXPECT_EQ(ws[key], value) << key;
    }

    // Identity, tab lists and references come from the new workspace, never the details.
    json fixed = {{"id", "ws_mine"},    {"partition", "persist:other"}, {"createdAt", 7},
                  {"tabs", json::array({{{"id", "t"}, {"url", "https://x.test/"}}})},
                  {"groups", json::array({{{"id", "g"}, {"name", "G"}}})}, {"activeTabId", "t"}};
    // The details with fixed keys are accepted, not refused: those keys are passed over and the
    // workspace is made as usual.
    std::string id = create(fixed);
    json ws = workspace_json(id);
    EXPECT_NE(id, "ws_mine");
    EXPECT_EQ(ws["partition"], "persist:" + id);
    EXPECT_NE(ws["createdAt"], 7);
    ASSERT_EQ(ws["tabs"].size(), 1u);
    EXPECT_EQ(ws["tabs"][0]["url"], kHome);
    EXPECT_TRUE(ws["groups"].empty());
    EXPECT_EQ(ws["activeTabId"], ws["tabs"][0]["id"]);
}

TEST_F(Workspaces, IncognitoWorkspacesGetATemporaryPartition) {
    std::string id = create({{"incognito", true}});
    // The prefix of the partition tells the two kinds apart: "temp:" here, "persist:" for an
    // ordinary workspace.
    EXPECT_EQ(workspace_json(id)["partition"], "temp:" + id);

    auto window = call("openIncognitoWindow", json::array());
    ASSERT_TRUE(window) << window.error().display();
    // The answer is the id of a new workspace, which is then looked up like any other.
    json ws = workspace_json(window->get<std::string>());
    EXPECT_EQ(ws["name"], "Incognito");
    EXPECT_EQ(ws["color"], "#6b7280");
    EXPECT_EQ(ws["icon"], "eye-off");
    EXPECT_EQ(ws["incognito"], true);
    EXPECT_EQ(ws["partition"], "temp:" + window->get<std::string>());
    EXPECT_EQ(snapshot().active_workspace_id, *window);
    auto view = view_of(ws["tabs"][0]["id"].get<std::string>());
    ASSERT_TRUE(view);
    // The flag must also reach the webview's own settings, not just the stored workspace.
    EXPECT_TRUE(view->spec.incognito);
}

TEST_F(Workspaces, RefusedDetailsAddNothing) {
    // An empty error text means that only the refusal is checked in the loop, because the wording
    // comes from a parser.
    struct Case {
        json args;
        std::string error;
    } cases[] = {
        {json::array(), "Workspace details are missing."},
        {{"Work"}, "Workspace details are missing."},
        {{json::array()}, "Workspace details are missing."},
        {{{{"name", "   "}}}, "Give the workspace a name."},
        {{{{"timezone", "Europe/ Berlin"}}}, "The timezone must be a name like Europe/Berlin."},
        {{{{"locale", "d"}}}, "The language must be a code like de-DE."},
        {{{{"proxy", {{"protocol", "ftp"}, {"host", "1.2.3.4"}, {"port", 21}}}}}, ""},  // the parser's own text
        {{{{"muted", "yes"}}}, ""},  // the reader's own text
    };
    // Taken once before the loop: no case may add a publication.
    const auto published = states().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto answer = call("createWorkspace", c.args);
        ASSERT_FALSE(answer);
        if (!c.error.empty()) {
            EXPECT_EQ(answer.error().display(), c.error);
        }
    }
    auto proxy = call("createWorkspace", {{{"proxy", {{"protocol", "ftp"}, {"host", "1.2.3.4"}, {"port", 21}}}}});
    // The parser's wording may vary, but it must stand behind this prefix, so the user knows which
    // field is meant.
    EXPECT_TRUE(proxy.error().display().starts_with("Proxy address: ")) << proxy.error().display();
    EXPECT_EQ(snapshot().workspaces.size(), 1u);
    // Checked after all the refusals together: still only the starting workspace, and not one
    // publication.
    EXPECT_EQ(states().size(), published);
}

TEST_F(Workspaces, UpdatesAreTidiedAndValidated) {
    // One patch to the first workspace. A case with an error text must be refused; a case without
    // one must name a key to look at afterwards.
    struct Case {
        const char* name;
        json patch;
        std::string error;  // empty: accepted
        const char* key = nullptr;  // the key to look at after an accepted patch
        json expect = nullptr;
    } cases[] = {
        {"timezone Europe/Berlin", {{"timezone", "Europe/Berlin"}}, "", "timezone", "Europe/Berlin"},
        {"timezone with a plus", {{"timezone", "Etc/GMT+1"}}, "", "timezone", "Etc/GMT+1"},
        {"timezone trimmed", {{"timezone", "  Asia/Tokyo "}}, "", "timezone", "Asia/Tokyo"},
        {"timezone of 64 bytes", {{"timezone", std::string(64, 'a')}}, "", "timezone", std::string(64, 'a')},
        {"empty timezone is none", {{"timezone", ""}}, "", "timezone", nullptr},
        {"timezone with a space", {{"timezone", "Europe/Ber lin"}}, "The timezone must be a name like Europe/Berlin."},
        {"timezone of 65 bytes", {{"timezone", std::string(65, 'a')}},
         "The timezone must be a name like Europe/Berlin."},
        {"locale de-DE", {{"locale", "de-DE"}}, "", "locale", "de-DE"},
        {"blank locale is none", {{"locale", "  "}}, "", "locale", nullptr},
        {"one-letter locale", {{"locale", "d"}}, "The language must be a code like de-DE."},
        {"locale with an underscore", {{"locale", "de_DE"}}, "The language must be a code like de-DE."},
        {"locale of 36 bytes", {{"locale", std::string(36, 'a')}}, "The language must be a code like de-DE."},
        {"blank proxy host removes the proxy", {{"proxy", {{"protocol", "http"}, {"host", "  "}, {"port", 8080}}}}, "",
         "proxy", nullptr},
        {"empty protocol is http, host trimmed",
         {{"proxy", {{"protocol", ""}, {"host", " 10.0.0.1 "}, {"port", 3128}, {"username", ""}, {"password", ""}}}},
         "", "proxy",
         {{"protocol", "http"}, {"host", "10.0.0.1"}, {"port", 3128}, {"username", ""}, {"password", ""}}},
        {"bad manual proxy timezone",
         {{"proxy", {{"protocol", "socks5"}, {"host", "10.0.0.1"}, {"port", 1080}, {"timezoneManual", "a b"}}}},
         "The timezone must be a name like Europe/Berlin."},
        {"blank name", {{"name", " \t "}}, "Give the workspace a name."},
        {"name cut", {{"name", std::string(50, 'w')}}, "", "name", std::string(40, 'w')},
        {"fixed keys skipped", {{"id", "ws_x"}, {"partition", "temp:x"}, {"createdAt", 1}, {"tabs", json::array()},
          {"groups", json::array()}, {"activeTabId", "none"}, {"splitTabId", nullptr}},
         "", "id", nullptr /* checked below */},
    };
    // The cases run on the same workspace and accepted patches stay in place, so each case is
    // compared with a copy taken just before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json before = workspace_json(first_id);
        const auto published = states().size();
        auto answer = call("updateWorkspace", {first_id, c.patch});
        if (!c.error.empty()) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().display(), c.error);
            // The whole workspace is compared, so a patch that is refused for one value must not
            // leave another one behind.
            EXPECT_EQ(workspace_json(first_id), before) << "a refusal changes nothing";
            EXPECT_EQ(states().size(), published);
            continue;
        }
        ASSERT_TRUE(answer) << answer.error().display();
        EXPECT_EQ(*answer, nullptr);
        json after = workspace_json(first_id);
        // "id" marks the case with the fixed keys. It has no single expected value; the listed
        // keys must be as they were before the patch.
        if (std::string(c.key) == "id") {
            for (const char* key : {"id", "partition", "createdAt", "groups", "activeTabId"})
                EXPECT_EQ(after[key], before[key]) << key;
            // The patch carried an empty tab list. The tab is still there under the same id, so
            // the list was passed over and not applied.
            ASSERT_EQ(after["tabs"].size(), 1u);
            EXPECT_EQ(after["tabs"][0]["id"], before["tabs"][0]["id"]);
        } else {
            EXPECT_EQ(after[c.key], c.expect);
        }
        // An accepted patch is published once, however many keys it has.
        EXPECT_EQ(states().size(), published + 1);
    }
    EXPECT_EQ(error_of("updateWorkspace", {"ws_nope", {{"name", "x"}}}), "Workspace not found");
    // With no arguments at all, the missing id is reported before any workspace is looked up.
    EXPECT_EQ(error_of("updateWorkspace", json::array()), "argument 1 must be text");
}

TEST_F(Workspaces, OnlyAChangedProxyEndpointForgetsTheCheck) {
    // No user name: a login would need the local forwarding proxy, which has no webview yet.
    const json proxy = {
        {"protocol", "http"}, {"host", "10.0.0.1"}, {"port", 8080}, {"username", ""}, {"password", "p"}};
    ASSERT_TRUE(call("updateWorkspace", {first_id, {{"proxy", proxy}}}));
    ASSERT_TRUE(call("switchWorkspace", {first_id}));  // a webview with the proxy
    // Writes the outcome of a proxy check straight into the state, a timezone and a status with an
    // address, so the test sees whether a patch drops or keeps them.
    const auto remember_check = [&] {
        auto s = app::lock_state(*app);
        auto* ws = state::find_workspace(*s, first_id);
        ws->proxy->timezone = "Asia/Tokyo";
        ws->proxy_status = state::ProxyStatus{};
        ws->proxy_status->connection_ip = "203.0.113.9";
    };
    remember_check();
    ASSERT_TRUE(view_of(first_tab));
    // The baseline for counting how often the tab's webview is closed by the changes below.
    const auto closed = closes(first_tab);

    // What is changed in the stored proxy, and whether the result of the check must survive it.
    struct Case {
        const char* name;
        json change;
        bool kept;
    } cases[] = {
        {"only the password", {{"password", "new"}}, true},
        {"the port", {{"port", 8081}}, false},
        {"the host", {{"host", "10.0.0.2"}}, false},
        {"the protocol", {{"protocol", "socks5"}}, false},
    };
    // The changes add up: each case starts from the proxy the one before it left, so the host is
    // changed while the port is already 8081.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, because a changed endpoint has cleared the timezone and the
        // status.
        remember_check();
        json next = workspace_json(first_id)["proxy"];
        next.update(c.change);
        // Differs from the stored "Asia/Tokyo" on purpose, so a value taken from the page would be
        // noticed.
        next["timezone"] = "Europe/Paris";  // the page's copy never counts
        ASSERT_TRUE(call("updateWorkspace", {first_id, {{"proxy", next}}}));
        json ws = workspace_json(first_id);
        if (c.kept) {
            // With the endpoint unchanged, the timezone comes from the stored proxy and not from
            // the patch.
            EXPECT_EQ(ws["proxy"]["timezone"], "Asia/Tokyo");
            EXPECT_EQ(ws["proxyStatus"]["connectionIp"], "203.0.113.9");
        } else {
            EXPECT_FALSE(ws["proxy"].contains("timezone"));
            EXPECT_EQ(ws["proxyStatus"], nullptr);
        }
    }
    // Every change above changed the webviews' settings: the tab's webview was made anew.
    EXPECT_EQ(closes(first_tab), closed + 4);
    auto view = view_of(first_tab);
    ASSERT_TRUE(view);
    // The replacement must be on screen again, not merely exist.
    EXPECT_TRUE(view->visible);

    // Removing the proxy clears the status as well.
    remember_check();
    ASSERT_TRUE(call("updateWorkspace", {first_id, {{"proxy", nullptr}}}));
    EXPECT_EQ(workspace_json(first_id)["proxy"], nullptr);
    EXPECT_EQ(workspace_json(first_id)["proxyStatus"], nullptr);

    // A patch without "proxy" leaves the check alone and keeps the webview.
    remember_check();
    const auto closes_now = closes(first_tab);
    ASSERT_TRUE(call("updateWorkspace", {first_id, {{"name", "Renamed"}}}));
    EXPECT_EQ(workspace_json(first_id)["proxyStatus"]["connectionIp"], "203.0.113.9");
    EXPECT_EQ(closes(first_tab), closes_now);
}

TEST_F(Workspaces, SwitchingShowsTheOtherWorkspacesTab) {
    std::string second = create();
    // The new workspace has exactly one tab, and it is on screen at this point.
    const std::string second_tab = workspace_json(second)["tabs"][0]["id"];
    ASSERT_TRUE(view_of(second_tab));

    auto done = call("switchWorkspace", {first_id});
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, nullptr);
    EXPECT_EQ(snapshot().active_workspace_id, first_id);
    EXPECT_EQ(states().back()["activeWorkspaceId"], first_id);
    ASSERT_TRUE(view_of(first_tab));
    EXPECT_TRUE(view_of(first_tab)->visible);
    // The other workspace's webview is hidden but still open, so a switch back need not load the
    // page again.
    EXPECT_FALSE(view_of(second_tab)->visible);

    // A workspace without tabs gets one at the home page.
    {
        // The lock is released with this block; the command below needs the state.
        auto s = app::lock_state(*app);
        auto* ws = state::find_workspace(*s, second);
        ws->tabs.clear();
        ws->active_tab_id.reset();
    }
    // Switching repairs the empty workspace first, so there is always a tab to show.
    ASSERT_TRUE(call("switchWorkspace", {second}));
    json ws = workspace_json(second);
    ASSERT_EQ(ws["tabs"].size(), 1u);
    EXPECT_EQ(ws["tabs"][0]["url"], kHome);
    EXPECT_EQ(ws["activeTabId"], ws["tabs"][0]["id"]);

    const auto published = states().size();
    EXPECT_EQ(error_of("switchWorkspace", {"ws_nope"}), "Workspace not found");
    // An unknown id reaches the state step and is published; a number in its place is refused
    // earlier. Hence the count grows by one over both calls, not by two.
    EXPECT_EQ(states().size(), published + 1) << "published on every outcome";
    EXPECT_EQ(error_of("switchWorkspace", {7}), "argument 1 must be text");
    EXPECT_EQ(snapshot().active_workspace_id, second);
    EXPECT_EQ(states().size(), published + 1) << "a refused argument never reaches the state";
}

TEST_F(Workspaces, TheLastWorkspaceCannotBeDeleted) {
    // Tested before the id: even an unknown id gets this answer.
    for (const std::string& id : {first_id, std::string("ws_nope")})
        EXPECT_EQ(error_of("deleteWorkspace", {id}), "The last workspace can't be deleted.");
    // With two workspaces the first rule no longer applies, so now the id decides the answer.
    create();
    EXPECT_EQ(error_of("deleteWorkspace", {"ws_nope"}), "Workspace not found");
    // Neither refusal removed anything: the starting workspace and the new one are both left.
    EXPECT_EQ(snapshot().workspaces.size(), 2u);
}

TEST_F(Workspaces, DeletingRemovesWebviewsRowsAndFolder) {
    ASSERT_TRUE(call("switchWorkspace", {first_id}));  // the first tab's webview and folder
    std::string second = create();
    // Created last, so the third workspace is the active one and its tab is on screen when it is
    // deleted.
    std::string third = create();
    const std::string third_tab = workspace_json(third)["tabs"][0]["id"];
    ASSERT_TRUE(view_of(third_tab));
    ASSERT_TRUE(std::filesystem::exists(folder(third)));
    // Writes the rows now; without them the later checks for zero rows would pass even if nothing
    // was deleted.
    ASSERT_TRUE(app::save_state(*app));
    // A visit of the workspace to be deleted, which shows that its history goes along with its
    // profile row.
    ASSERT_TRUE(store::record_visit(store, third, "https://gone.test/", "Gone", 1000));
    const auto published = states().size();

    // Deleting the active one makes the first remaining one active.
    auto done = call("deleteWorkspace", {third});
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, nullptr);
    auto s = snapshot();
    ASSERT_EQ(s.workspaces.size(), 2u);
    EXPECT_FALSE(state::find_workspace(s, third));
    // The remaining list is first, second; the first of them becomes active, not the one used most
    // recently.
    EXPECT_EQ(s.active_workspace_id, first_id);
    auto after = states();
    // Removal and the change of the active workspace are published together, so the page never
    // sees an active id that is missing from the list.
    ASSERT_EQ(after.size(), published + 1);
    EXPECT_EQ(after.back()["workspaces"].size(), 2u);
    EXPECT_EQ(after.back()["activeWorkspaceId"], first_id);

    EXPECT_FALSE(view_of(third_tab)) << "its webview closed";
    ASSERT_TRUE(view_of(first_tab));
    EXPECT_TRUE(view_of(first_tab)->visible) << "the new active workspace shows";
    EXPECT_EQ(count_rows("SELECT count(*) FROM profiles WHERE id = ?", third), 0);
    EXPECT_EQ(count_rows("SELECT count(*) FROM history WHERE profile_id = ?", third), 0);
    // The second workspace's row proves that only the deleted one was removed.
    EXPECT_EQ(count_rows("SELECT count(*) FROM profiles WHERE id = ?", second), 1);
    // Polled, because the folder is removed in the background and may take several attempts.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(folder(third)); }));
    EXPECT_TRUE(std::filesystem::exists(folder(first_id)));

    // Deleting one that is not active leaves the active one alone.
    ASSERT_TRUE(call("deleteWorkspace", {second}));
    EXPECT_EQ(snapshot().active_workspace_id, first_id);
    EXPECT_EQ(count_rows("SELECT count(*) FROM profiles WHERE id = ?", second), 0);

    // A later start finds only what is left.
    ASSERT_TRUE(app::save_state(*app));
    // Saving again must not bring deleted rows back: apart from the first workspace, none may be
    // left.
    EXPECT_EQ(count_rows("SELECT count(*) FROM profiles WHERE id != ?", first_id), 0);
}

TEST_F(Workspaces, MutingReachesEveryOpenTabWebviewOfTheWorkspace) {
    std::string id = create();
    const std::string tab = workspace_json(id)["tabs"][0]["id"];
    ASSERT_TRUE(view_of(tab));
    // A new workspace starts with sound, so the flag seen below comes from the command.
    ASSERT_FALSE(view_of(tab)->muted);

    auto done = call("muteWorkspace", {id, true});
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, nullptr);
    EXPECT_EQ(workspace_json(id)["muted"], true);
    EXPECT_TRUE(view_of(tab)->muted);
    EXPECT_EQ(closes(tab), 0u) << "muting needs no new webview";

    // Unmuting the workspace leaves a tab muted on its own muted.
    {
        // Mutes the tab in the state only; the next muteWorkspace works out the webview's sound
        // from both flags.
        auto s = app::lock_state(*app);
        state::find_workspace(*s, id)->tabs[0].muted = true;
    }
    ASSERT_TRUE(call("muteWorkspace", {id, false}));
    // The workspace is false and the tab is true, and either one is enough to keep the webview
    // silent.
    EXPECT_TRUE(view_of(tab)->muted);
    {
        auto s = app::lock_state(*app);
        state::find_workspace(*s, id)->tabs[0].muted = false;
    }
    // Muted first, so that the call after it has something to switch off.
    ASSERT_TRUE(call("muteWorkspace", {id, true}));
    ASSERT_TRUE(call("muteWorkspace", {id, "no"}));  // not a boolean: false
    EXPECT_FALSE(view_of(tab)->muted);
    EXPECT_EQ(workspace_json(id)["muted"], false);
    EXPECT_EQ(error_of("muteWorkspace", {"ws_nope", true}), "Workspace not found");
}

TEST_F(Workspaces, ClearingDataGoesThroughAWebviewOrRemovesTheFolder) {
    std::string id = create();
    const std::string tab = workspace_json(id)["tabs"][0]["id"];
    ASSERT_TRUE(view_of(tab));
    // The webview's actions so far, so that exactly one more can be counted as the reload.
    const auto reloads = engine->count("tab-" + tab, "nav_action");

    auto done = call("clearWorkspaceData", {id});
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, nullptr);
    // With an open webview the engine clears the profile itself, and the folder stays in place.
    EXPECT_EQ(engine->profile_clears(folder(id)), 1);
    EXPECT_EQ(engine->count("tab-" + tab, "nav_action"), reloads + 1) << "its tabs reload";
    EXPECT_TRUE(std::filesystem::exists(folder(id)));

    // Makes the next clearing fail in the engine, whose message must come back as the command's
    // error.
    engine->fail_next("clear_browsing_data", 1, "the profile is busy");
    auto failed = call("clearWorkspaceData", {id});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "the profile is busy");

    // The first workspace's tab never had a webview: its folder goes.
    std::filesystem::create_directories(folder(first_id) / "Cache");
    ASSERT_TRUE(call("clearWorkspaceData", {first_id}));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(folder(first_id)); }));
    // The engine was not asked for this profile, as there was no webview to ask through.
    EXPECT_EQ(engine->profile_clears(folder(first_id)), 0);
    EXPECT_EQ(error_of("clearWorkspaceData", {"ws_nope"}), "Workspace not found");
}

TEST(RemoveProfileFolder, RetriesUntilTheFolderGoesOrTheAttemptsRunOut) {
    test::LogCapture logs;
    auto& log_text = logs.log_text;
    util::Runtime runtime{1, 1};
    struct Case {
        const char* name;
        int failures;  // attempts that fail before one succeeds
        int attempts;  // made in all
        bool warned;
    } cases[] = {
        {"gone at once", 0, 1, false},
        {"busy twice", 2, 3, false},
        {"busy to the end", 1000, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the captured text, so a warning from one case is not found in the next.
        log_text.str("");
        // Atomic, because the removal is handed to the blocking executor while the test reads the
        // count from its own thread.
        std::atomic<int> calls{0};
        app::FolderRemoval how;
        // Keeps the long case short: 40 attempts with a millisecond between them.
        how.pause = 1ms;
        how.remove = [&](const std::filesystem::path&) {
            // The count goes up before it is compared. With 2 failures, calls 1 and 2 report a
            // busy folder and call 3 succeeds, which makes 3 attempts.
            return ++calls <= c.failures ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code{};
        };
        // Returns when the coroutine has finished, so the lambda's references to the case and the
        // counter are still valid in each attempt.
        test::run_on(runtime.executor(), app::remove_profile_folder(runtime.blocking(), "/data/profiles/ws_1", how));
        EXPECT_EQ(calls, c.attempts);
        // The warning comes once the attempts are used up; a removal that succeeds on a later
        // attempt stays silent.
        EXPECT_EQ(log_text.str().find("could not delete /data/profiles/ws_1\n") != std::string::npos, c.warned)
            << log_text.str();
    }

    // The real removal: a missing folder counts as removed.
    tarnix::testing::TempDir dir;
    // Nested folders, since a profile is removed with all its contents and not only when empty.
    std::filesystem::create_directories(dir / "ws_1" / "Default" / "Cache");
    log_text.str("");
    test::run_on(runtime.executor(), app::remove_profile_folder(runtime.blocking(), dir / "ws_1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ws_1"));
    test::run_on(runtime.executor(), app::remove_profile_folder(runtime.blocking(), dir / "ws_2"));
    EXPECT_EQ(log_text.str(), "");
    runtime.shutdown();
}

TEST_F(Workspaces, ADeletedWorkspaceKeepsNoWebviewThatAShowingRebuilt) {
    std::string second = create();
    {
        // The second workspace's active tab has no webview yet.
        auto s = app::lock_state(*app);
        state::Workspace* ws = state::find_workspace(*s, second);
        // A copy of the existing tab under another id and address, made active so that showing the
        // workspace would have to build a webview for it.
        state::Tab late = ws->tabs.at(0);
        late.id = "late";
        late.url = "https://late.test/";
        ws->tabs.push_back(late);
        ws->active_tab_id = "late";
    }
    // The maps are busy (a creation elsewhere) while the deletion and a showing come in.
    util::Notify release;
    std::promise<void> held;
    // Takes the webview maps on the runtime, so that the deletion and the showing both have to
    // wait for them.
    asio::co_spawn(runtime.executor(), hold_maps(app->webviews(), &release, &held), asio::detached);
    // The deletion may only be sent once the maps are held, or it could finish before the overlap
    // exists.
    held.get_future().wait();
    nlohmann::json message = {{"command", "bridge"}, {"payload", {{"method", "deleteWorkspace"}, {"args", {second}}}}};
    // Sent directly instead of through call, because the answer cannot come until the maps are
    // released and waiting for it here would block the test.
    auto deleted = engine->send_ipc("main", message.dump());
    EXPECT_TRUE(eventually([&] { return snapshot().workspaces.size() == 1; }))
        << "out of the state before its webviews close";
    // Started only after the workspace has left the state. Once the maps are free, it must not
    // build a webview for that workspace again.
    auto showing = asio::co_spawn(runtime.executor(), app::apply_state_change(app, false), asio::use_future);
    // Lets both continue; the checks below hold whichever of the two gets the maps first.
    release.notify();
    // A limit on the wait, so that two steps blocking each other fail the test instead of hanging
    // it.
    ASSERT_EQ(deleted.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(deleted.get());
    ASSERT_EQ(showing.wait_for(10s), std::future_status::ready);
    for (const auto& [workspace, view] : test::run_on(runtime.executor(), app->webviews()->list_webview_tabs()))
        EXPECT_NE(workspace, second);
    EXPECT_FALSE(view_of("late"));
}
