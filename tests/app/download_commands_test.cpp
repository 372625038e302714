/*
 * Sends the download commands through the page bridge to a headless engine and checks what each
 * one does in three places: the engine's own state, the app's live record and the stored row. The
 * fixture stores two rows but puts just one of them into the live records and the engine, so a
 * test can tell a download the engine holds from one that is merely remembered. Results are read
 * back from the command's answer, the events sent to the page, the store and the engine's recorded
 * calls.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "store/queries.hpp"
#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// One running download the engine holds, live and stored as page events leave it,
// and a finished one from an earlier run, stored only.
struct Downloads : ::testing::Test, test::AppFixture {
    std::string ws;
    // Built from the base fixture's directory, which exists before this member is initialised.
    // This is a path alone until the constructor writes the file.
    std::filesystem::path file = dir / "done.zip";

    Downloads() {
        ws = app::lock_state(*app)->workspaces.at(0).id;
        EXPECT_TRUE(app::save_state(*app));
        state::DownloadItem running{.id = "dl_run", .workspace_id = ws, .filename = "run.zip",
                                    .save_path = (dir / "run.zip").string(), .url = "https://f.test/run.zip",
                                    .total_bytes = 10, .state = "progressing", .started_at = 2};
        // The copy keeps the workspace, filename, address and size, so the finished row still
        // carries the filename "run.zip" while its save path ends in done.zip.
        state::DownloadItem done = running;
        done.id = "dl_done";
        done.save_path = file.string();
        done.state = "completed";
        // The lower start value puts this row behind the running one. The tests rely on that order
        // when they read index 0 as dl_run.
        done.started_at = 1;
        EXPECT_TRUE(store::upsert_download(store, running));
        EXPECT_TRUE(store::upsert_download(store, done));
        // Only the running item goes into the live records and the engine. The later checks that
        // dl_done answers false rest on this.
        app->downloads().put(running);
        engine->start_download("main", "dl_run");
        // The temporary stream closes at the end of the statement, so the file is on disk with its
        // one byte before a test opens it.
        std::ofstream(file) << "x";
    }
    // Passes no workspace id to the query, so the result does not depend on the fixture's
    // workspace.
    std::vector<std::string> stored_ids() {
        std::vector<std::string> out;
        auto rows = store::query_downloads(store, std::nullopt);
        for (const auto& d : *rows) out.push_back(d.id);
        return out;
    }
    std::vector<platform::headless::Call> desktop_calls() { return engine->calls_of("desktop"); }
};

}  // namespace

TEST_F(Downloads, PauseAndResumeShowInTheLiveRecordAndTheList) {
    EXPECT_EQ(ok("pauseDownload", {"dl_run"}), true);
    EXPECT_EQ(engine->download_state("main", "dl_run"), "paused");
    auto sent = events("tb:download");
    // Exactly one event: a pause that reported twice would fail here, before the contents are
    // looked at.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("state"), "paused");
    EXPECT_EQ(sent[0].at("id"), "dl_run");
    auto listed = ok("listDownloads", {ws});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].at("state"), "paused");  // live, though the row still reads "progressing"
    // Pausing changes the live record and leaves the row as it was, so the list above must have
    // taken its state from the live record.
    EXPECT_EQ(store::query_downloads(store, ws)->at(0).state, "progressing");

    EXPECT_EQ(ok("resumeDownload", {"dl_run"}), true);
    EXPECT_EQ(events("tb:download").back().at("state"), "progressing");
    // Cancel sends nothing itself: the engine's state event does.
    EXPECT_EQ(ok("cancelDownload", {"dl_run"}), true);
    EXPECT_EQ(engine->download_state("main", "dl_run"), "cancelled");
    // Still the pause and the resume event, with no third one from the cancel.
    EXPECT_EQ(events("tb:download").size(), 2u);
}

// A stored row is not enough for these commands: dl_done is in the store, yet each answers false
// instead of raising an error.
TEST_F(Downloads, AnIdTheEngineDoesNotHoldAnswersFalseAndSendsNothing) {
    for (const char* method : {"pauseDownload", "resumeDownload", "cancelDownload"})
        EXPECT_EQ(ok(method, {"dl_done"}), false) << method;
    EXPECT_TRUE(events("tb:download").empty());
    // Here the engine does hold the id but refuses one control call. The page gets the same false
    // as for an unknown download, while a wrongly typed argument is an error.
    engine->fail_next("control_download", 1, "refused");
    EXPECT_EQ(ok("pauseDownload", {"dl_run"}), false);
    EXPECT_EQ(error("pauseDownload", {7}), "argument 1 must be text");
}

TEST_F(Downloads, AnEngineThatCannotPauseSaysSo) {
    engine->set_pausable_downloads(false);
    EXPECT_EQ(error("pauseDownload", {"dl_run"}), "not supported by this engine: pauseDownload");
    EXPECT_EQ(error("resumeDownload", {"dl_run"}), "not supported by this engine: resumeDownload");
    // The refused commands left the transfer as it was. Cancelling does not depend on the ability
    // to pause, so it still works below.
    EXPECT_EQ(engine->download_state("main", "dl_run"), "progressing");
    EXPECT_EQ(ok("cancelDownload", {"dl_run"}), true);
}

TEST_F(Downloads, RemovingForgetsTheRowAndTheLiveRecordButNotTheFile) {
    EXPECT_TRUE(ok("removeDownload", {"dl_run"}).is_null());
    EXPECT_EQ(stored_ids(), std::vector<std::string>{"dl_done"});
    EXPECT_FALSE(app->downloads().contains("dl_run"));
    // Removing is not cancelling: the engine goes on with the transfer, which is why later events
    // for it can still arrive.
    EXPECT_EQ(engine->download_state("main", "dl_run"), "progressing");
    // Its later events find no live record: nothing is sent or written.
    post_page_event(app->webviews()->make_tab_handler_context("t", ws),
                    platform::page::Download{platform::download::State{"dl_run", "completed", ""}});
    // A marker sent after the download event through the same kind of context. Once its tb:find
    // event shows up, the download event has had its turn, so the check for no tb:download is not
    // simply made too early.
    post_page_event(app->webviews()->make_tab_handler_context("t", ws), platform::page::Find{1, 1});
    ASSERT_TRUE(eventually([&] { return !events("tb:find").empty(); }));
    EXPECT_TRUE(events("tb:download").empty());
    EXPECT_EQ(stored_ids(), std::vector<std::string>{"dl_done"});
    // An id without a row answers null as well, so removing needs no check beforehand.
    EXPECT_TRUE(ok("removeDownload", {"dl_none"}).is_null());
}

TEST_F(Downloads, OpeningAndShowingAFile) {
    EXPECT_TRUE(ok("openDownload", {"dl_done"}).is_null());
    EXPECT_TRUE(ok("showDownload", {"dl_done"}).is_null());
    auto calls = desktop_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "open_path");
    EXPECT_EQ(calls[0].args.at("path"), file.string());
    EXPECT_EQ(calls[1].op, "show_item");

    // A folder where the file was is not the file.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(error("openDownload", {"dl_done"}), "The file was moved or deleted.");
    std::filesystem::remove(file);
    EXPECT_EQ(error("openDownload", {"dl_done"}), "The file was moved or deleted.");
    EXPECT_EQ(error("openDownload", {"dl_none"}), "The file was moved or deleted.");
    EXPECT_EQ(error("showDownload", {"dl_none"}), "The file was moved or deleted.");
    // Still the two calls from the start: none of the four failures got as far as the desktop.
    EXPECT_EQ(desktop_calls().size(), 2u);
}

TEST_F(Downloads, PickingTheDownloadsFolder) {
    // The answer must be queued before the command, because the command opens the dialog and does
    // not return until it has been answered.
    engine->queue_dialog_answer("main", platform::headless::DialogAnswer::dismiss());
    EXPECT_TRUE(ok("pickDownloadsFolder", json::array()).is_null());
    EXPECT_EQ(app->webviews()->browser_prefs().downloads_folder.get(), "");

    engine->queue_dialog_answer("main", platform::headless::DialogAnswer::choose(dir / "dl"));
    EXPECT_EQ(ok("pickDownloadsFolder", json::array()), (dir / "dl").string());
    // A chosen folder has to reach the answer, the settings, the preferences used by the webviews
    // and the state sent to the page. The checks here cover them one by one.
    EXPECT_EQ(app::snapshot_state(*app).settings.at("downloadsPath"), (dir / "dl").string());
    EXPECT_EQ(app->webviews()->browser_prefs().downloads_folder.get(), (dir / "dl").string());
    EXPECT_EQ(states().back().at("settings").at("downloadsPath"), (dir / "dl").string());
    auto dialogs = engine->calls_of("main");
    // The main window records other calls too, so the dialog is searched for by its operation. The
    // title is looked for in the dumped arguments, which leaves open under which key it is passed.
    auto it = std::find_if(dialogs.begin(), dialogs.end(), [](const auto& c) { return c.op == "folder_dialog"; });
    ASSERT_NE(it, dialogs.end());
    EXPECT_EQ(it->args.dump().find("Choose downloads folder") != std::string::npos, true);
}
