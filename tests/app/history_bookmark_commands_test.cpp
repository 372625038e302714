/*
 * Runs the history and bookmark commands on a real application and compares three views of each
 * result: the answer, the rows read straight from the store, and the lists sent as "tb:history"
 * and "tb:bookmarks" events. Visits are written directly to the store, while bookmarks are made
 * through addBookmark. The fixture turns the first workspace into two and saves them before the
 * test body, so that rows can be stored for either. The recurring question is which changes send a
 * list, since that depends on the active workspace for history and on the outcome for bookmarks.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "store/history.hpp"
#include "store/queries.hpp"
#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// Two workspaces, the first active, with visits stored as page events store them.
struct Library : ::testing::Test, test::AppFixture {
    std::string ws, other = "ws_other";

    Library() {
        auto s = app::lock_state(*app);
        // The application brings its own first workspace, so its id is read here instead of being
        // fixed.
        ws = s->workspaces.at(0).id;
        state::Workspace copy = s->workspaces.at(0);
        copy.id = other;
        // Without this the copy would hold the same tabs as the original, and their ids would
        // exist twice.
        copy.tabs.clear();
        s->workspaces.push_back(copy);
    }
    // Puts the second workspace into the database before a test stores rows for it. It is done
    // here because a fatal assertion cannot be used in a constructor.
    void SetUp() override { ASSERT_TRUE(app::save_state(*app)); }
    // Bypasses the commands and so sends no event, which keeps the event counts below exact. The
    // last argument is the visit's time and decides the order of the lists.
    void visit(const std::string& workspace, const std::string& url, std::int64_t at) {
        ASSERT_TRUE(store::record_visit(store, workspace, url, "t", at));
    }
    std::vector<std::string> urls(const json& entries) {
        std::vector<std::string> out;
        // at() throws when an entry has no address, so a malformed list cannot pass unnoticed.
        for (const auto& e : entries) out.push_back(e.at("url"));
        return out;
    }
    // What the database holds, read through the fixture's own store: the data
    // folder is locked to it, and its pool reads what was committed.
    const store::Store& reopened() const { return store; }
    std::vector<std::string> stored_urls(const std::string& workspace) {
        std::vector<std::string> out;
        auto rows = store::query_history(reopened(), workspace, -1);
        for (const auto& e : *rows) out.push_back(e.url);
        return out;
    }
};

}  // namespace

TEST_F(Library, RecentSitesAreOnePerSiteNewestFirst) {
    visit(ws, "https://www.a.test/1", 1);
    visit(ws, "https://a.test/2", 2);
    visit(ws, "https://a.test:8443/", 3);
    visit(ws, "https://b.test/", 4);
    visit(ws, "not a url", 5);
    visit(other, "https://c.test/", 6);
    EXPECT_EQ(urls(ok("listRecentSites", {ws})),
              (std::vector<std::string>{"not a url", "https://b.test/", "https://a.test:8443/", "https://a.test/2"}));
    // The limit counts sites after grouping and keeps the newest.
    EXPECT_EQ(urls(ok("listRecentSites", {ws, 2})), (std::vector<std::string>{"not a url", "https://b.test/"}));
    EXPECT_EQ(error("listRecentSites", {nullptr}), "argument 1 must be text");
    // The history list's limit is brought into 1 … 5000.
    EXPECT_EQ(ok("listHistory", {ws, 0}).size(), 1u);
    // The null workspace covers both, and history lists visits, not sites: five here plus one in
    // the other make 6.
    EXPECT_EQ(ok("listHistory", {nullptr, 10000}).size(), 6u);
}

TEST_F(Library, RemovingASiteDropsEveryVisitOfItAndListsTheActiveWorkspaceOnly) {
    visit(ws, "https://www.a.test/1", 1);
    visit(ws, "https://a.test/2", 2);
    visit(ws, "https://a.test:81/", 3);
    visit(ws, "https://b.test/", 4);
    visit(other, "https://a.test/", 5);
    EXPECT_TRUE(ok("removeSiteHistory", {ws, "http://a.test/elsewhere"}).is_null());
    EXPECT_EQ(stored_urls(ws), (std::vector<std::string>{"https://b.test/", "https://a.test:81/"}));
    EXPECT_EQ(stored_urls(other), (std::vector<std::string>{"https://a.test/"}));
    auto lists = events("tb:history");
    // Two visits went, but the list is sent once, already without them.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(urls(lists[0]), (std::vector<std::string>{"https://b.test/", "https://a.test:81/"}));

    // The workspace that is not active changes without a broadcast.
    EXPECT_TRUE(ok("removeSiteHistory", {other, "https://a.test/"}).is_null());
    EXPECT_TRUE(stored_urls(other).empty());
    EXPECT_EQ(events("tb:history").size(), 1u);
    EXPECT_EQ(error("removeSiteHistory", {ws}), "argument 2 must be text");
}

TEST_F(Library, ClearingHistoryOfOneOrEveryWorkspace) {
    visit(ws, "https://a.test/", 1);
    visit(other, "https://b.test/", 2);
    EXPECT_TRUE(ok("clearHistory", {other}).is_null());
    EXPECT_TRUE(stored_urls(other).empty());
    EXPECT_EQ(stored_urls(ws).size(), 1u);
    // Clearing a workspace that is not active sends nothing, since the list on display has not
    // changed.
    EXPECT_TRUE(events("tb:history").empty());

    // Stored again so that both workspaces have something to lose when null clears them all.
    visit(other, "https://b.test/", 3);
    EXPECT_TRUE(ok("clearHistory", {nullptr}).is_null());
    EXPECT_TRUE(stored_urls(ws).empty());
    EXPECT_TRUE(stored_urls(other).empty());
    auto lists = events("tb:history");
    // One event for the whole sweep: the active workspace's list, now empty.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], json::array());
}

TEST_F(Library, AddingABookmarkTrimsItsAddressAndRefusesAllButWebPages) {
    // A blank title falls back to the trimmed address. The numbers 0 and 1 are not booleans, so
    // they are ignored and the defaults apply: on the bar, and not for later reading.
    auto b = ok("addBookmark", {{{"url", "  https://a.test/x \t"}, {"title", "   "}, {"showOnBar", 0}, {"readLater", 1}}});
    EXPECT_TRUE(b.at("id").get<std::string>().starts_with("bm_"));
    // The prefix "bm_" has 3 characters and 32 follow, which makes 35.
    EXPECT_EQ(b.at("id").get<std::string>().size(), 35u);
    EXPECT_EQ(b.at("url"), "https://a.test/x");
    EXPECT_EQ(b.at("title"), "https://a.test/x");
    EXPECT_EQ(b.at("workspaceId"), ws);
    EXPECT_EQ(b.at("showOnBar"), true);
    EXPECT_EQ(b.at("readLater"), false);
    EXPECT_TRUE(b.at("readAt").is_null());
    auto lists = events("tb:bookmarks");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], json::array({b}));
    // Stored: a second connection reads the same record.
    auto stored = *store::query_bookmarks(reopened(), ws);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(state::bookmark_to_json_value(stored[0]), b);

    // The scheme is compared as written, so capitals are refused like other schemes. A number and
    // a missing address get the same message.
    for (json url : {json("HTTPS://a.test/"), json("ftp://a.test/"), json("file:///etc/passwd"), json("about:blank"),
                     json("tarnix://settings"), json(42), json()}) {
        json fields = json::object();
        // A null in the list stands for leaving the field out.
        if (!url.is_null()) fields["url"] = url;
        EXPECT_EQ(error("addBookmark", {fields}), "Only web pages can be bookmarked.") << url;
    }
    // Still the one from the first bookmark: a refused address sends no list.
    EXPECT_EQ(events("tb:bookmarks").size(), 1u);
    auto bare = ok("addBookmark", {{{"url", "http://"}, {"title", " Bare "}, {"readAt", 17}, {"folder", "F"}}});
    EXPECT_EQ(bare.at("title"), "Bare");
    EXPECT_EQ(bare.at("readAt"), 17);
    EXPECT_EQ(bare.at("folder"), "F");
    // The time of reading must be a whole number; 1.5 is dropped and the bookmark is stored
    // without it.
    EXPECT_EQ(ok("addBookmark", {{{"url", "https://c.test/"}, {"readAt", 1.5}}}).at("readAt"), nullptr);
}

TEST_F(Library, AnAddressAlreadyBookmarkedAnswersTheStoredOne) {
    auto first = ok("addBookmark", {{{"url", "https://a.test/"}}});
    auto shared = ok("addBookmark", {{{"url", "https://s.test/"}, {"workspaceId", nullptr}}});
    EXPECT_EQ(shared.at("workspaceId"), ws);  // null is not text: the active workspace
    EXPECT_EQ(events("tb:bookmarks").size(), 2u);
    // The address is trimmed before the lookup, so this finds the first bookmark. It comes back
    // unchanged, the title "new" is ignored, and no list is sent.
    EXPECT_EQ(ok("addBookmark", {{{"url", " https://a.test/ "}, {"title", "new"}}}), first);
    EXPECT_EQ(events("tb:bookmarks").size(), 2u);
    // Another workspace gets its own.
    auto theirs = ok("addBookmark", {{{"url", "https://a.test/"}, {"workspaceId", other}}});
    EXPECT_NE(theirs.at("id"), first.at("id"));
    EXPECT_EQ(theirs.at("workspaceId"), other);
    // The list sent is the active workspace's, whichever workspace changed.
    EXPECT_EQ(events("tb:bookmarks").back().size(), 2u);
    EXPECT_EQ(ok("listBookmarks", {nullptr}).size(), 3u);
    EXPECT_EQ(ok("listBookmarks", {other}).size(), 1u);
    // A workspace that does not exist is named, and nothing is stored.
    EXPECT_EQ(error("addBookmark", {{{"url", "https://a.test/"}, {"workspaceId", "ws_gone"}}}), "Workspace not found");
    EXPECT_EQ(ok("listBookmarks", {nullptr}).size(), 3u);
}

TEST_F(Library, SharedBookmarksShowInEveryWorkspace) {
    // With no active workspace there is nothing to fall back on, so a bookmark without a workspace
    // is stored with none and counts as shared. The lock lasts only for this statement.
    app::lock_state(*app)->active_workspace_id.reset();
    auto shared = ok("addBookmark", {{{"url", "https://s.test/"}}});
    EXPECT_TRUE(shared.at("workspaceId").is_null());
    EXPECT_EQ(ok("listBookmarks", {ws}), json::array({shared}));
    EXPECT_EQ(ok("listBookmarks", {other}), json::array({shared}));
    // Already there for a workspace through the shared one.
    EXPECT_EQ(ok("addBookmark", {{{"url", "https://s.test/"}, {"workspaceId", other}}}), shared);
}

TEST_F(Library, UpdatingABookmarkChangesOnlyTheFieldsGiven) {
    auto b = ok("addBookmark", {{{"url", "https://a.test/"}, {"title", "A"}, {"folder", "F"}, {"readAt", 5}}});
    const std::string id = b.at("id");
    struct Case {
        json fields;
        json expect;  // the fields that change
    };
    // The cases build on one another. A value of the wrong kind is ignored, as are the id, the
    // workspace and the creation time. Unlike when adding, an empty title stays empty and the
    // address is not checked. Null clears the folder and the time of reading.
    const Case cases[] = {
        {{{"title", ""}}, {{"title", ""}}},
        {{{"title", 7}}, json::object()},
        {{{"url", "no address at all"}}, {{"url", "no address at all"}}},
        {{{"folder", nullptr}}, {{"folder", nullptr}}},
        {{{"folder", "G"}}, {{"folder", "G"}}},
        {{{"readLater", "yes"}}, json::object()},
        {{{"readLater", true}}, {{"readLater", true}}},
        {{{"readAt", nullptr}}, {{"readAt", nullptr}}},
        {{{"readAt", 9}}, {{"readAt", 9}}},
        {{{"showOnBar", false}}, {{"showOnBar", false}}},
        {{{"id", "bm_other"}, {"workspaceId", other}, {"createdAt", 1}}, json::object()},
        {json("not an object"), json::object()},
    };
    // Holds the record expected so far; each case writes only its own changes into it, so a field
    // altered by mistake shows up in the full comparison.
    json current = b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        for (const auto& [k, v] : c.expect.items()) current[k] = v;
        auto before = events("tb:bookmarks").size();
        EXPECT_EQ(ok("updateBookmark", {id, c.fields}), current);
        // The list is sent even when the case changed nothing, as long as the bookmark exists.
        EXPECT_EQ(events("tb:bookmarks").size(), before + 1);
        EXPECT_EQ(state::bookmark_to_json_value(store::query_bookmarks(reopened(), ws)->at(0)), current);
    }
    auto before = events("tb:bookmarks").size();
    // An unknown id is no error: the answer is null and, unlike in the cases above, no list goes
    // out.
    EXPECT_TRUE(ok("updateBookmark", {"bm_none", {{"title", "x"}}}).is_null());
    EXPECT_EQ(events("tb:bookmarks").size(), before);
    EXPECT_EQ(error("updateBookmark", {nullptr}), "argument 1 must be text");
}

TEST_F(Library, RemovingABookmarkSaysWhetherOneWentAndAlwaysSendsTheList) {
    auto b = ok("addBookmark", {{{"url", "https://a.test/"}}});
    EXPECT_EQ(ok("removeBookmark", {b.at("id")}), true);
    EXPECT_TRUE(store::query_bookmarks(reopened(), std::nullopt)->empty());
    EXPECT_EQ(events("tb:bookmarks").back(), json::array());
    auto before = events("tb:bookmarks").size();
    // Removing it a second time answers false but still sends the list, whereas updating an
    // unknown bookmark sends none.
    EXPECT_EQ(ok("removeBookmark", {b.at("id")}), false);
    EXPECT_EQ(events("tb:bookmarks").size(), before + 1);
    EXPECT_EQ(error("removeBookmark", json::array()), "argument 1 must be text");
}

// Page calls arrive on several worker threads at once; none of their writes is lost.
TEST_F(Library, ConcurrentBookmarkEditsLoseNothing) {
    constexpr int kThreads = 8, kEach = 10;
    std::vector<std::string> ids;
    // One bookmark per thread, made before the threads start, so each has its own record to edit
    // and the final title does not depend on how the threads interleave.
    for (int t = 0; t < kThreads; ++t)
        ids.push_back(ok("addBookmark", {{{"url", "https://base.test/" + std::to_string(t)}}}).at("id"));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is copied because the loop changes it while the thread runs. The ids are
        // shared by reference, which works because they are only read from here on.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto added = call("addBookmark", {{{"url", "https://t" + std::to_string(t) + ".test/" + std::to_string(i)}}});
                EXPECT_TRUE(added) << added.error().display();
                auto changed = call("updateBookmark", {ids[t], {{"title", "edit " + std::to_string(i)}}});
                EXPECT_TRUE(changed) << changed.error().display();
            }
        });
    }
    // All writes must be finished before the store is read, and the threads use local variables of
    // this test.
    for (auto& t : threads) t.join();
    auto stored = *store::query_bookmarks(reopened(), std::nullopt);
    // Each of the 8 threads adds 10 bookmarks, and 8 existed before: 8 * (10 + 1) = 88.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kThreads * (kEach + 1)));
    // A thread makes its edits in order, so the last one, "edit 9", must be what remains.
    for (const auto& b : stored)
        if (b.url.starts_with("https://base.test/")) EXPECT_EQ(b.title, "edit " + std::to_string(kEach - 1));
}

// The autosave stores a new workspace a moment later: a bookmark added before that
// must not meet the store's foreign key.
TEST_F(Library, ABookmarkInAWorkspaceMadeMomentsAgo) {
    // Nothing is saved between this call and the next, so addBookmark itself has to cope with a
    // workspace that may not be in the database yet.
    auto made = ok("createWorkspace", {json::object()}).get<std::string>();
    auto added = ok("addBookmark", {{{"url", "https://b0.test/"}, {"workspaceId", made}}});
    EXPECT_EQ(added.at("url"), "https://b0.test/");
    auto stored = *store::query_bookmarks(store, made);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].workspace_id, made);
}
