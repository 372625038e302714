#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/test_async.hpp"
#include "app/page_events/page_events.hpp"
#include "app_fixture.hpp"
#include "platform/page_event.hpp"
#include "state/state_ops.hpp"
#include "store/history.hpp"
#include "store/queries.hpp"
#include "util/clock.hpp"

using namespace tarnix;
using namespace tarnix::platform;
using nlohmann::json;

namespace {

// Page events of real webviews, through the real pump, on a saved state with two
// workspaces: "a" shown in the active one, "b" in the other.
struct PageEvents : ::testing::Test, test::AppFixture {
    std::string ws;
    std::string other_ws = "ws_other";

    PageEvents() {
        {
            auto s = app::lock_state(*app);
            state::Workspace& w = s->workspaces.at(0);
            ws = w.id;
            w.tabs = {make_tab("a", ws, "https://start.test/"), make_tab("c", ws, "https://c.test/")};
            w.active_tab_id = "a";
            state::Workspace other = w;
            other.id = other_ws;
            other.name = "Other";
            other.tabs = {make_tab("b", other_ws, "https://b.test/")};
            other.active_tab_id = "b";
            s->workspaces.push_back(other);
            s->active_workspace_id = ws;
        }
        EXPECT_TRUE(app::save_state(*app));
        EXPECT_TRUE(ok("switchTab", {ws, "a"}).is_null());
        engine->sync();
    }

    static state::Tab make_tab(std::string id, std::string ws, std::string url) {
        state::Tab t;
        t.id = std::move(id);
        t.workspace_id = std::move(ws);
        t.url = std::move(url);
        return t;
    }

    // Posts through the channel the webviews post through, as a tab's sources would.
    void post(const std::string& workspace, const std::string& tab, PageEventBody body) {
        post_page_event(app->webviews()->make_tab_handler_context(tab, workspace), std::move(body));
    }
    // A marker event that the pump answers with one "tb:find": all before it was
    // handled. A batch sends its history lists after its last event, so a second
    // marker, posted once the first is answered, goes in the next batch.
    void drain() {
        for (int marker = 0; marker < 2; ++marker) {
            auto before = events("tb:find").size();
            post(ws, "a", page::Find{-1, -1});
            ASSERT_TRUE(eventually([&] { return events("tb:find").size() > before; }));
        }
    }
    std::vector<json> tab_events() { return events("tb:tab"); }
    state::Tab tab(const std::string& workspace, const std::string& id) {
        auto s = app::snapshot_state(*app);
        return *state::find_tab(s, workspace, id);
    }
    std::vector<state::HistoryEntry> history(const std::string& workspace, std::int64_t limit = 100) {
        return *store::query_history(store, workspace, limit);
    }
};

}  // namespace

TEST_F(PageEvents, ANavigationReachesTheTabTheHistoryAndTheShellInOrder) {
    const std::vector<PageEventBody> bodies = {
        page::LoadStarted{},
        page::Url{"https://news.test/story", false},
        page::History{true, false},
        page::Title{"Story"},
        page::Favicon{"data:image/png;base64,AAAA"},
        page::LoadFinished{true},
    };
    for (const auto& b : bodies) ASSERT_TRUE(engine->fire("tab-a", b));
    drain();

    std::vector<json> expected = {
        {{"kind", "loading"}, {"workspaceId", ws}, {"tabId", "a"}, {"loading", true}},
        {{"kind", "url"}, {"workspaceId", ws}, {"tabId", "a"}, {"url", "https://news.test/story"},
         {"canGoBack", false}, {"canGoForward", false}, {"title", ""}},
        {{"kind", "url"}, {"workspaceId", ws}, {"tabId", "a"}, {"url", "https://news.test/story"},
         {"canGoBack", true}, {"canGoForward", false}, {"title", ""}},
        {{"kind", "title"}, {"workspaceId", ws}, {"tabId", "a"}, {"title", "Story"}},
        {{"kind", "favicon"}, {"workspaceId", ws}, {"tabId", "a"}, {"favicon", "data:image/png;base64,AAAA"}},
        {{"kind", "loading"}, {"workspaceId", ws}, {"tabId", "a"}, {"loading", false}},
    };
    EXPECT_EQ(tab_events(), expected);

    auto t = tab(ws, "a");
    EXPECT_EQ(t.url, "https://news.test/story");
    EXPECT_EQ(t.title, "Story");
    EXPECT_EQ(t.favicon, "data:image/png;base64,AAAA");
    EXPECT_FALSE(t.loading);
    EXPECT_TRUE(t.can_go_back);

    // The visit is stored untitled, then renamed; the shell hears the list once per
    // batch, so once or twice here, the last one renamed.
    auto rows = history(ws);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, "https://news.test/story");
    EXPECT_EQ(rows[0].title, "Story");
    auto lists = events("tb:history");
    ASSERT_GE(lists.size(), 1u);
    EXPECT_LE(lists.size(), 2u);
    EXPECT_EQ(lists.back().at(0).at("title"), "Story");

    // The autosave stores what the page did.
    ASSERT_TRUE(eventually([&] {
        auto c = store.connection();
        auto q = (*c)->prepare("SELECT title FROM tabs WHERE id = 'a'");
        return q && q->step().value_or(false) && q->text_at(0).value_or("") == "Story";
    }));
}

TEST_F(PageEvents, AddressesAndTitlesThatChangeNothing) {
    struct Case {
        const char* name;
        PageEventBody body;
    } cases[] = {
        {"about:blank", page::Url{"about:blank", false}},
        {"an extension page", page::Url{"chrome-extension://abc/popup.html", false}},
        {"a data address", page::Url{"data:text/html,hi", false}},
        {"an empty title", page::Title{""}},
        {"the blank page's title", page::Title{"about:blank"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(ws, "a", c.body);
    }
    drain();
    EXPECT_TRUE(tab_events().empty());
    EXPECT_EQ(tab(ws, "a").url, "https://start.test/");
    EXPECT_TRUE(history(ws).empty());
}

TEST_F(PageEvents, WhichVisitsTheHistoryKeeps) {
    // The source view of a page: the tab hears it, the history does not.
    post(ws, "a", page::Url{"view-source:https://start.test/", false});
    // A visit in the other workspace: stored there, but its list is not sent (not active).
    post(other_ws, "b", page::Url{"https://b.test/next", false});
    // A fragment change of the page already shown writes nothing.
    post(ws, "c", page::Url{"https://c.test/", true});
    // Visiting one address twice keeps one row, with the later time.
    clock::set_for_tests(1000);
    post(ws, "c", page::Url{"https://again.test/", false});
    drain();
    clock::set_for_tests(2000);
    post(ws, "a", page::Url{"https://again.test/", false});
    drain();
    clock::set_for_tests(std::nullopt);

    EXPECT_EQ(tab(ws, "a").url, "https://again.test/");
    auto rows = history(ws);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, "https://again.test/");
    EXPECT_EQ(rows[0].visited_at, 2000);
    auto other = history(other_ws);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].url, "https://b.test/next");
    for (const auto& list : events("tb:history"))
        for (const auto& row : list) EXPECT_EQ(row.at("workspaceId"), ws);
    EXPECT_EQ(tab_events().size(), 5u);
}

TEST_F(PageEvents, AnIncognitoWorkspaceKeepsNoHistory) {
    {
        auto s = app::lock_state(*app);
        state::find_workspace(*s, ws)->incognito = true;
    }
    post(ws, "a", page::Url{"https://secret.test/", false});
    post(ws, "a", page::Title{"Secret"});
    drain();
    EXPECT_EQ(tab(ws, "a").title, "Secret");
    EXPECT_EQ(tab_events().size(), 2u);
    EXPECT_TRUE(history(ws).empty());
    EXPECT_TRUE(events("tb:history").empty());
}

TEST_F(PageEvents, EventsOfAClosedTabOrADeletedWorkspaceAreDropped) {
    {
        auto s = app::lock_state(*app);
        state::find_workspace(*s, ws)->tabs.pop_back();  // "c" is gone
        std::erase_if(s->workspaces, [&](const state::Workspace& w) { return w.id == other_ws; });
    }
    for (const auto& [workspace, tab_id] : {std::pair{ws, std::string("c")}, std::pair{other_ws, std::string("b")}}) {
        post(workspace, tab_id, page::LoadStarted{});
        post(workspace, tab_id, page::Url{"https://late.test/", false});
        post(workspace, tab_id, page::Title{"Late"});
        post(workspace, tab_id, page::Favicon{""});
        post(workspace, tab_id, page::History{true, true});
    }
    // The pump goes on with the next event.
    post(ws, "a", page::Title{"Still here"});
    drain();
    auto seen = tab_events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at("title"), "Still here");
    EXPECT_TRUE(history(ws).empty());
    EXPECT_TRUE(history(other_ws).empty());
}

TEST_F(PageEvents, ADownloadsProgressGivesSpeedSamplesAndItsEnd) {
    auto downloads = [&] { return events("tb:download"); };
    post(ws, "a", page::Download{download::Started{"dl_1", "https://files.test/big.zip", "/tmp/dl/big.zip", 100000}});
    ASSERT_TRUE(eventually([&] { return downloads().size() == 1; }));
    EXPECT_EQ(events("tb:notice").back(), "Downloading big.zip");
    auto started = downloads()[0];
    EXPECT_EQ(started.at("filename"), "big.zip");
    EXPECT_EQ(started.at("state"), "progressing");
    EXPECT_EQ(started.at("workspaceId"), ws);

    // Each report after 500 ms adds a sample; one sooner only moves the count.
    auto progress = [&](std::int64_t after_ms, std::int64_t received, std::int64_t total) {
        clock::advance_steady_for_tests(after_ms);
        auto before = downloads().size();
        post(ws, "a", page::Download{download::Progress{"dl_1", received, total}});
        EXPECT_TRUE(eventually([&] { return downloads().size() == before + 1; }));
        return downloads().back();
    };
    // The real clock moves too, so spans are at least what the test adds; the
    // advance is far larger than the test's own run.
    auto first = progress(100000, 1000, 100000);
    ASSERT_EQ(first.at("speedSamples").size(), 1u);
    EXPECT_LE(first.at("speedSamples")[0].get<double>(), 10.0);

    for (int i = 1; i <= 30; ++i) progress(1000000, 1000 + i * 1000000LL, -5);
    auto last = downloads().back();
    EXPECT_EQ(last.at("totalBytes"), 0) << "a negative total is sent as 0";
    ASSERT_EQ(last.at("speedSamples").size(), 30u) << "the 31st sample pushes out the first";
    for (const auto& s : last.at("speedSamples")) EXPECT_NEAR(s.get<double>(), 1000.0, 1.0);
    EXPECT_FALSE(last.contains("etaSeconds") && !last.at("etaSeconds").is_null());

    auto soon = progress(0, 40000000, 50000000);
    EXPECT_EQ(soon.at("receivedBytes"), 40000000);
    EXPECT_EQ(soon.at("speedSamples"), last.at("speedSamples"));
    EXPECT_NEAR(soon.at("etaSeconds").get<double>(), 10000000.0 / soon.at("bytesPerSecond").get<double>(), 1e-6);

    post(ws, "a", page::Download{download::State{"dl_1", "completed", "/tmp/dl/big (1).zip"}});
    // Reports for a download this run does not know change nothing.
    post(ws, "a", page::Download{download::Progress{"dl_unknown", 5, 5}});
    post(ws, "a", page::Download{download::State{"dl_unknown", "completed", ""}});
    drain();
    auto end = downloads().back();
    EXPECT_EQ(downloads().size(), 34u);
    EXPECT_EQ(end.at("state"), "completed");
    EXPECT_EQ(end.at("receivedBytes"), 50000000) << "completed raises the count to the total";
    EXPECT_EQ(end.at("savePath"), "/tmp/dl/big (1).zip");
    EXPECT_FALSE(end.at("endedAt").is_null());
    EXPECT_FALSE(end.contains("bytesPerSecond"));
    EXPECT_EQ(end.at("speedSamples").size(), 30u);

    auto stored = *store::query_downloads(store, ws);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].state, "completed");
    EXPECT_EQ(stored[0].received_bytes, 50000000);
    EXPECT_EQ(stored[0].save_path, "/tmp/dl/big (1).zip");
    EXPECT_FALSE(app->downloads().measures_any());
}

TEST_F(PageEvents, APageMayOpenOnlyWebPagesInNewTabs) {
    post(ws, "a", page::OpenTab{"tarnix://settings", false});
    post(ws, "a", page::OpenTab{"file:///etc/passwd", true});
    post(ws, "a", page::OpenTab{"TARNIX://downloads", true});
    post(ws, "a", page::OpenTab{"https://opened.test/", true});
    ASSERT_TRUE(eventually([&] {
        auto s = app::snapshot_state(*app);
        return state::find_workspace(s, ws)->tabs.size() == 3;
    }));
    drain();
    auto w = *state::find_workspace(app::snapshot_state(*app), ws);
    ASSERT_EQ(w.tabs.size(), 3u);
    EXPECT_EQ(w.tabs.back().url, "https://opened.test/");
    EXPECT_EQ(w.active_tab_id, "a") << "a background tab leaves the active one";
    for (const auto& t : w.tabs) EXPECT_FALSE(t.url.starts_with("tarnix:") || t.url.starts_with("file:"));
}

// A page's new window that the engine holds: its tab's webview takes the view over
// and does not load the address again, in the background too; a refused address
// lets go of it; the page closing its window closes its tab.
TEST_F(PageEvents, APopUpsTabTakesOverItsHeldViewAndClosesWithIt) {
    post(ws, "a", page::OpenTab{"tarnix://settings", false, false, 7});
    post(ws, "a", page::OpenTab{"https://signin.test/", true, false, 8});
    std::string label;
    ASSERT_TRUE(eventually([&] {
        auto w = *state::find_workspace(app::snapshot_state(*app), ws);
        if (w.tabs.size() != 3) return false;
        label = "tab-" + w.tabs.back().id;
        return engine->view(label).has_value();
    }));
    drain();
    engine->sync();
    auto view = engine->view(label);
    EXPECT_EQ(view->spec.popup, 8u);
    EXPECT_EQ(view->spec.url, "https://signin.test/");
    EXPECT_EQ(engine->count(label, "navigate"), 0u);
    std::vector<json> dropped;
    for (const auto& c : engine->calls_of("main"))
        if (c.op == "drop_popup") dropped.push_back(c.args);
    EXPECT_EQ(dropped, (std::vector<json>{{{"popup", 7}}}));

    ASSERT_TRUE(engine->fire(label, page::CloseRequested{}));
    ASSERT_TRUE(eventually([&] {
        return state::find_workspace(app::snapshot_state(*app), ws)->tabs.size() == 2 && !engine->view(label);
    }));
    EXPECT_EQ(tab(ws, "a").url, "https://start.test/");
}

// A pop-up opened on the blank page (which the shell draws) has its webview all the
// same, and shows it once its page goes to an address.
TEST_F(PageEvents, ABlankPopUpIsShownOnceItGoesToAnAddress) {
    post(ws, "a", page::OpenTab{"about:blank", false, false, 9});
    std::string label;
    ASSERT_TRUE(eventually([&] {
        auto w = *state::find_workspace(app::snapshot_state(*app), ws);
        label = "tab-" + w.tabs.back().id;
        return w.tabs.size() == 3 && engine->view(label).has_value();
    }));
    engine->sync();
    EXPECT_EQ(engine->view(label)->spec.popup, 9u);
    EXPECT_FALSE(engine->view(label)->visible);
    ASSERT_TRUE(engine->fire(label, page::Url{"https://signin.test/", false}));
    EXPECT_TRUE(eventually([&] {
        engine->sync();
        return engine->view(label)->visible;
    }));
}

TEST_F(PageEvents, ShieldsFindKeysPopupsAndExtensionRemoval) {
    post(ws, "a", page::ShieldBlock{"https://www.ads.test/page", ShieldKind::Script});
    post(ws, "a", page::ShieldBlock{"https://ads.test/other", ShieldKind::Script});
    post(other_ws, "b", page::ShieldBlock{"https://ads.test/", ShieldKind::HttpsUpgrade});
    post(ws, "a", page::ShieldBlock{"not a url", ShieldKind::Video});
    {
        platform::WebviewSpec shell;  // the shell page's own webview, to see the focus go there
        shell.label = "main";
        auto window = test::run_on(runtime.executor(), platform::find_window(app->platform(), "main"));
        ASSERT_TRUE(window && test::run_on(runtime.executor(), platform::add_child_webview(*window, shell)));
    }
    auto focus_before = engine->count("main", "focus");
    post(ws, "a", page::Key{state::KeyCombo{"t", true, true, false}});
    post(ws, "a", page::PopupBlocked{"https://pop.test/ad?x=1"});
    post(ws, "a", page::PopupBlocked{"::nonsense"});
    {
        auto s = app::lock_state(*app);
        s->settings["userExtensions"] = json::array({{{"storeId", "abcd"}, {"path", "/ext/abcd"}, {"name", "Tool"}}});
    }
    post(ws, "a", page::ExtensionRemove{"abcd"});
    post(ws, "a", page::ExtensionRemove{"zzzz"});
    post(ws, "a", page::Find{3, 7});
    drain();

    auto stats = events("tb:shield-stats");
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[1], (json{{"workspaceId", ws}, {"origin", "https://ads.test"},
                              {"stats", {{"videosBlocked", 0}, {"scriptsBlocked", 2}, {"httpsUpgrades", 0},
                                         {"thirdPartyCookiesBlocked", 0}}}}));
    EXPECT_EQ(stats[2].at("stats").at("httpsUpgrades"), 1) << "another workspace counts apart";
    EXPECT_EQ(stats[2].at("stats").at("scriptsBlocked"), 0);

    EXPECT_EQ(events("tb:key"), (std::vector<json>{{{"key", "t"}, {"ctrl", true}, {"shift", true}, {"alt", false}}}));
    EXPECT_EQ(engine->count("main", "focus"), focus_before) << "a new tab is the shell's without the keyboard";
    // Shortcuts the shell page handles in its own fields take the keyboard there first.
    for (auto combo : {state::KeyCombo{"l", true, false, false}, state::KeyCombo{"d", false, false, true},
                       state::KeyCombo{"F6", false, false, false}}) {
        post(ws, "a", page::Key{combo});
    }
    drain();
    EXPECT_EQ(engine->count("main", "focus"), focus_before + 3);
    EXPECT_EQ(events("tb:key").size(), 4u);
    EXPECT_EQ(events("tb:notice"), (std::vector<json>{"Pop-up blocked: pop.test", "Pop-up blocked: ::nonsense",
                                                      "That extension isn't added."}));
    EXPECT_EQ(events("tb:extension-remove"),
              (std::vector<json>{{{"id", "/ext/abcd"}, {"name", "Tool"}, {"iconUrl", nullptr}}}));
    auto finds = events("tb:find");
    ASSERT_GE(finds.size(), 2u);
    EXPECT_EQ(finds[0], (json{{"activeMatchOrdinal", 3}, {"matches", 7}, {"finalUpdate", true}}));
    EXPECT_EQ(finds[1], (json{{"activeMatchOrdinal", 0}, {"matches", 0}, {"finalUpdate", true}})) << "negatives send 0";
}

TEST(TabEventPayload, AddsTheFieldsOfAnObjectOnly) {
    EXPECT_EQ(app::tab_event_payload("w", "t", "title", {{"title", "x"}}),
              (json{{"kind", "title"}, {"workspaceId", "w"}, {"tabId", "t"}, {"title", "x"}}));
    EXPECT_EQ(app::tab_event_payload("w", "t", "sleep", json::array({1})),
              (json{{"kind", "sleep"}, {"workspaceId", "w"}, {"tabId", "t"}}));
}

// A burst handled in one batch sends lists kept from the batch's own writes: the
// last one must be what the store holds, past the listed 500 rows and with a
// stored visit dated later than the burst's.
TEST_F(PageEvents, ABurstOfVisitsListsTheHistoryAsStored) {
    struct Case {
        const char* name;
        std::int64_t seeded;
        bool later_row;
    };
    const Case cases[] = {{"a short history", 20, false}, {"more rows than listed", 520, false},
                          {"a stored visit dated later", 520, true}};
    std::int64_t now = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto conn = store.connection();
            ASSERT_TRUE(conn && (*conn)->exec("DELETE FROM history"));
        }
        for (std::int64_t i = 0; i < c.seeded; ++i)
            ASSERT_TRUE(store::record_visit(store, ws, "https://seed.test/" + std::to_string(i), "Seed", i + 1));
        if (c.later_row) {
            ASSERT_TRUE(store::record_visit(store, ws, "https://later.test/", "Later", now * 10));
        }
        const auto lists_before = events("tb:history").size();
        {
            // The pump waits on the state for its first event; the rest queue behind it.
            auto held = app::lock_state(*app);
            for (int i = 0; i < 6; ++i) {
                clock::set_for_tests(++now);
                post(ws, "a", page::Url{"https://burst.test/" + std::to_string(i), false});
                post(ws, "a", page::Title{"Burst " + std::to_string(i)});
            }
            clock::set_for_tests(++now);
            // Revisits of a listed row and, with more stored, of one past the list.
            post(ws, "c", page::Url{"https://seed.test/" + std::to_string(c.seeded - 1), false});
            post(ws, "c", page::Url{"https://seed.test/0", false});
            post(ws, "c", page::Title{std::string("Seed again in ") + c.name});
            post(other_ws, "b", page::Url{"https://b.test/elsewhere", false});
        }
        drain();
        clock::set_for_tests(std::nullopt);
        auto lists = events("tb:history");
        ASSERT_EQ(lists.size() - lists_before, 1u) << "one list for the whole batch";
        json stored = json::array();
        for (const auto& row : history(ws, 500)) stored.push_back(state::history_entry_to_json_value(row));
        EXPECT_EQ(lists.back(), stored);
        EXPECT_EQ(lists.back().at(0).at("url"), c.later_row ? "https://later.test/" : "https://seed.test/0");
        EXPECT_EQ(history(other_ws).front().url, "https://b.test/elsewhere");
    }
}

// The autosave writes a new workspace's row a moment after it is made; a page's
// download and visits in it must not wait for that.
TEST_F(PageEvents, ADownloadAndAVisitInAWorkspaceJustMade) {
    auto made = ok("createWorkspace", {json::object()}).get<std::string>();
    auto w = *state::find_workspace(app::snapshot_state(*app), made);
    ASSERT_FALSE(w.tabs.empty());
    post(made, w.tabs[0].id, page::Url{"https://fresh.test/", false});
    post(made, "t", page::Download{download::Started{"dl_new", "https://files.test/a.zip", "/tmp/dl/a.zip", 10}});
    post(made, "t", page::Download{download::State{"dl_new", "completed", ""}});
    drain();
    auto downloads = events("tb:download");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].at("state"), "completed");
    auto stored = *store::query_downloads(store, made);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].state, "completed");
    auto visits = history(made);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].url, "https://fresh.test/");
}

// The pump changes a live record while removeDownload runs on another worker: a
// removal that falls between its look-up and its write must stay a removal.
TEST_F(PageEvents, ADownloadRemovedWhileItsEventsArriveStaysRemoved) {
    constexpr int kRounds = 60;
    constexpr int kReports = 3000;
    int back = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string id = "dl_race" + std::to_string(round);
        post(ws, "a", page::Download{download::Started{id, "https://files.test/r.zip", "/tmp/dl/r.zip", kReports}});
        std::thread reports([&] {
            for (int i = 1; i <= kReports; ++i) post(ws, "a", page::Download{download::Progress{id, i, kReports}});
            post(ws, "a", page::Download{download::State{id, "completed", ""}});
        });
        // Somewhere in the middle of the reports.
        ASSERT_TRUE(eventually([&] {
            auto live = app->downloads().find(id);
            return live && live->received_bytes > kReports / 10;
        }));
        EXPECT_TRUE(ok("removeDownload", {id}).is_null());
        reports.join();
        drain();
        const bool live = app->downloads().contains(id);
        bool stored = false;
        auto rows = store::query_downloads(store, std::nullopt);
        ASSERT_TRUE(rows);
        for (const auto& row : *rows) stored = stored || row.id == id;
        if (live || stored) ++back;
    }
    EXPECT_EQ(back, 0) << "removed downloads came back in " << back << " of " << kRounds << " rounds";
}

// A failed download says so: the notice at its start said "Downloading".
TEST_F(PageEvents, AFailedDownloadIsAnnouncedAsFailed) {
    post(ws, "a", page::Download{download::Started{"dl_f", "https://files.test/data.bin", "/tmp/dl/data.bin", 100}});
    post(ws, "a", page::Download{download::State{"dl_f", "interrupted", "/tmp/dl/data.bin"}});
    drain();
    EXPECT_EQ(events("tb:notice"), (std::vector<json>{"Downloading data.bin", "Download failed: data.bin"}));
    // A late report of an ended download carries no speed of its own.
    post(ws, "a", page::Download{download::Progress{"dl_f", 50, 100}});
    drain();
    auto last = events("tb:download").back();
    EXPECT_EQ(last.at("bytesPerSecond"), 0);
    EXPECT_TRUE(!last.contains("etaSeconds") || last.at("etaSeconds").is_null());
    EXPECT_TRUE(!last.contains("speedSamples") || last.at("speedSamples").empty());
}

// "View page source" is the user's request through the browser's own menu.
TEST_F(PageEvents, ViewPageSourceFromTheMenuOpensTheSourceInANewTab) {
    platform::ContextMenuTarget target;
    target.page_uri = "https://start.test/p";
    auto shown = engine->right_click("tab-a", target, platform::headless::engine_menu(target));
    ASSERT_TRUE(shown);
    std::optional<std::size_t> entry;
    for (std::size_t i = 0; i < shown->size(); ++i)
        if (shown->at(i).label == "View page source") entry = i;
    ASSERT_TRUE(entry);
    ASSERT_TRUE(engine->choose(*shown, *entry));
    ASSERT_TRUE(eventually([&] { return app::snapshot_state(*app).workspaces.at(0).tabs.size() == 3; }));
    EXPECT_EQ(app::snapshot_state(*app).workspaces.at(0).tabs.back().url, "view-source:https://start.test/p");
    // A page asking for the same gets nothing.
    post(ws, "a", page::OpenTab{"view-source:https://start.test/p", false});
    drain();
    engine->sync();
    EXPECT_EQ(app::snapshot_state(*app).workspaces.at(0).tabs.size(), 3u);
}

// The shell's keys, pressed in a page, through the engine's own key table.
TEST_F(PageEvents, KeysPressedInAPageReachTheShell) {
    {
        platform::WebviewSpec shell;  // the shell page's own webview, to see the focus go there
        shell.label = "main";
        auto window = test::run_on(runtime.executor(), platform::find_window(app->platform(), "main"));
        ASSERT_TRUE(window && test::run_on(runtime.executor(), platform::add_child_webview(*window, shell)));
    }
    auto focus_before = engine->count("main", "focus");
    EXPECT_TRUE(engine->press_key("tab-a", "t", true, false, false));
    EXPECT_TRUE(engine->press_key("tab-a", "q", true, false, false));
    EXPECT_FALSE(engine->press_key("tab-a", "c", true, false, false)) << "copying is the page's";
    EXPECT_TRUE(engine->press_key("tab-a", "F6", false, true, false));
    drain();
    EXPECT_EQ(events("tb:key"), (std::vector<json>{{{"key", "t"}, {"ctrl", true}, {"shift", false}, {"alt", false}},
                                                   {{"key", "q"}, {"ctrl", true}, {"shift", false}, {"alt", false}},
                                                   {{"key", "F6"}, {"ctrl", false}, {"shift", true}, {"alt", false}}}));
    EXPECT_EQ(engine->count("main", "focus"), focus_before + 1) << "Shift+F6 moves the keyboard to the shell";
}

// Ctrl+Tab and its kin switch tabs in the active workspace, round at the ends, with
// no part for the shell page: its stand-in here answers no key. The shell follows
// the published state.
TEST_F(PageEvents, TheTabKeysSwitchTabsWithoutTheShellPage) {
    auto shown = [&](const std::string& id) {
        engine->sync();
        auto v = engine->view("tab-" + id);
        return v && v->visible;
    };
    struct Press {
        std::string key;
        bool shift;
        std::string to;
    };
    const std::vector<Press> presses = {
        {"PageDown", false, "c"}, {"Tab", false, "a"}, {"PageUp", false, "c"}, {"Tab", true, "a"}, {"Tab", true, "c"}};
    for (const auto& [key, shift, to] : presses) {
        const std::string from = *app::snapshot_state(*app).workspaces.at(0).active_tab_id;
        const auto before = tab(ws, to).last_active_at;
        EXPECT_TRUE(engine->press_key("tab-" + from, key, true, shift, false));
        EXPECT_TRUE(eventually([&] { return shown(to) && !shown(from); })) << key << " from " << from;
        EXPECT_EQ(app::snapshot_state(*app).workspaces.at(0).active_tab_id, to);
        EXPECT_GE(tab(ws, to).last_active_at, before);
        EXPECT_EQ(events("tb:state").back()["workspaces"][0]["activeTabId"], to);
    }
    drain();
    EXPECT_TRUE(events("tb:key").empty()) << "the shell page would switch a second time";
    EXPECT_EQ(app::snapshot_state(*app).workspaces.at(1).active_tab_id, "b") << "another workspace stays";
}

// A view closed while it played sound leaves its tab idle again.
TEST_F(PageEvents, ATabWhoseViewClosedWhilePlayingIsNoLongerAudible) {
    ASSERT_TRUE(engine->fire("tab-a", page::Audio{true}));
    drain();
    ASSERT_TRUE(app->audible_tabs().ids().contains("a"));
    test::run_on(runtime.executor(), app->webviews()->close_tab_webview("a"));
    drain();
    EXPECT_FALSE(app->audible_tabs().ids().contains("a"));
}


// In split view a click into the other pane's page makes it the focused one, so that
// a typed address goes to the page the user clicked.
TEST_F(PageEvents, AClickIntoTheOtherPaneFocusesItAndNothingElse) {
    auto focused = [&] { return state::find_workspace(app::snapshot_state(*app), ws)->focused_tab_id; };
    post(ws, "c", page::Clicked{});  // no split: the click moves nothing
    drain();
    EXPECT_EQ(focused(), std::optional<std::string>("a"));
    EXPECT_EQ(state::find_workspace(app::snapshot_state(*app), ws)->active_tab_id, std::optional<std::string>("a"));

    ASSERT_TRUE(ok("setSplitTab", {ws, "c"}).is_null());
    post(ws, "c", page::Clicked{});
    EXPECT_TRUE(eventually([&] { return focused() == std::optional<std::string>("c"); }));
    auto w = *state::find_workspace(app::snapshot_state(*app), ws);
    EXPECT_EQ(w.active_tab_id, std::optional<std::string>("a")) << "the pair stays";
    EXPECT_EQ(w.split_tab_id, std::optional<std::string>("c"));
    post(ws, "a", page::Clicked{});
    EXPECT_TRUE(eventually([&] { return focused() == std::optional<std::string>("a"); }));
}

// A page that pushes a 2 MB address and then renames itself in a loop: the core
// keeps a capped address and title, and the queued burst costs what its last
// title costs (one rename, one list).
TEST_F(PageEvents, AHostilePagesAddressAndTitleBurstAreCapped) {
    const std::string long_url = "https://long.test/?" + std::string(2'000'000, 'q');
    // An odd start puts the cap in the middle of a two-byte character.
    std::string long_title = "x";
    for (int i = 0; i < 5000; ++i) long_title += "\u00e9";
    const auto lists_before = events("tb:history").size();
    const auto tabs_before = tab_events().size();
    {
        auto held = app::lock_state(*app);
        post(ws, "a", page::Url{long_url, true});
        for (int i = 0; i < 2000; ++i) post(ws, "a", page::Title{"Title " + std::to_string(i)});
        post(ws, "a", page::Title{long_title});
    }
    drain();

    const std::string kept_url = long_url.substr(0, app::kPageAddressCap);
    // The cap falls in the middle of a character, which is left out whole.
    const std::string kept_title = long_title.substr(0, app::kPageTitleCap - 1);
    EXPECT_EQ(tab(ws, "a").url, kept_url);
    EXPECT_EQ(tab(ws, "a").title, kept_title);
    auto rows = history(ws);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, kept_url);
    EXPECT_EQ(rows[0].title, kept_title);

    auto tabs = tab_events();
    std::vector<json> titles;
    for (auto i = tabs_before; i < tabs.size(); ++i) {
        if (tabs[i].at("kind") == "title") titles.push_back(tabs[i]);
        if (tabs[i].at("kind") == "url") {
            EXPECT_EQ(tabs[i].at("url"), kept_url);
        }
    }
    ASSERT_EQ(titles.size(), 1u) << "the queued titles are one rename";
    EXPECT_EQ(titles[0].at("title"), kept_title);
    auto lists = events("tb:history");
    ASSERT_EQ(lists.size() - lists_before, 1u);
    EXPECT_EQ(lists.back().at(0).at("url"), kept_url);
    EXPECT_EQ(lists.back().at(0).at("title"), kept_title);
}

// A title between two address changes names its own visit, and an empty title
// replaces nothing: neither is skipped.
TEST_F(PageEvents, ATitleFollowedByANewAddressKeepsItsVisit) {
    {
        auto held = app::lock_state(*app);
        post(ws, "a", page::Url{"https://one.test/", false});
        post(ws, "a", page::Title{"One"});
        post(ws, "a", page::Url{"https://two.test/", false});
        post(ws, "a", page::Title{"Two"});
        // A title the tab does not take replaces none.
        post(ws, "a", page::Title{""});
    }
    drain();
    auto rows = history(ws);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Two");
    EXPECT_EQ(rows[1].title, "One");
    EXPECT_EQ(tab(ws, "a").title, "Two");
}
