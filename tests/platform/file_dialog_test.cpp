/*
 * Opens save, open and folder dialogs on the headless engine and checks what is recorded and what
 * the caller gets back. A dialog takes the next queued answer of its window, or stays open until
 * answer_dialog replies or the loop ends. Tests that need an open dialog start it with co_spawn
 * and keep a future, because run would block the test thread that has to give the answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "platform/platform_test_support.hpp"
#include "util/eventually.hpp"

using namespace tarnix;
using namespace tarnix::platform;
using headless::DialogAnswer;

namespace {

struct FileDialogs : ::testing::Test, test::HeadlessFixture {
    // Waits until the window shows `n` dialogs that are still open.
    void wait_open(std::size_t n) {
        // Opening happens on other threads, so the count is polled. The assertion after it repeats
        // the check to report the actual count if the wait gave up.
        test::eventually([&] { return engine->open_dialogs("main") == n; });
        ASSERT_EQ(engine->open_dialogs("main"), n);
    }
};

// The last field, the starting folder, is left empty and is recorded as an empty string.
FileDialog backup_dialog(std::string title, std::string proposed) {
    return FileDialog{std::move(title), {{"Backup", {"json"}}}, std::move(proposed), {}};
}

}  // namespace

TEST_F(FileDialogs, EachKindIsRecordedAndAnsweredInQueueOrder) {
    engine->queue_dialog_answer("main", DialogAnswer::choose("/home/u/tarnix-backup-2026-12-31.json"));
    // Dismissing is a successful reply with an empty choice, not an error, so `opened` still
    // passes the assertion below.
    engine->queue_dialog_answer("main", DialogAnswer::dismiss());
    engine->queue_dialog_answer("main", DialogAnswer::choose("/home/u/Downloads"));

    auto saved = run(save_file_dialog(main(), backup_dialog("Export backup", "tarnix-backup-2026-12-31.json")));
    auto opened = run(open_file_dialog(main(), FileDialog{"Restore backup", {{"Backup", {"json"}}, {"Any", {"json", "txt"}}}, "", "/srv/in"}));
    auto folder = run(pick_folder(main(), "Choose downloads folder"));

    ASSERT_TRUE(saved && opened && folder);
    EXPECT_EQ(*saved, DialogChoice("/home/u/tarnix-backup-2026-12-31.json"));
    EXPECT_EQ(*opened, DialogChoice());  // dismissed
    EXPECT_EQ(*folder, DialogChoice("/home/u/Downloads"));

    auto calls = engine->calls_of("main");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, "save_file_dialog");
    EXPECT_EQ(calls[0].args, nlohmann::json::parse(R"({"title":"Export backup",
        "filters":[{"name":"Backup","extensions":["json"]}],
        "proposedName":"tarnix-backup-2026-12-31.json","startingFolder":""})"));
    EXPECT_EQ(calls[1].op, "open_file_dialog");
    EXPECT_EQ(calls[1].args["filters"][1], nlohmann::json::parse(R"({"name":"Any","extensions":["json","txt"]})"));
    EXPECT_EQ(calls[1].args["startingFolder"], "/srv/in");
    EXPECT_EQ(calls[2].op, "folder_dialog");
    // The whole object is compared, which also shows that a folder dialog records no filters,
    // proposed name or starting folder.
    EXPECT_EQ(calls[2].args, nlohmann::json({{"title", "Choose downloads folder"}}));
    EXPECT_EQ(engine->open_dialogs("main"), 0u);
}

// A dialog the user has not answered yet holds its caller; answers go oldest first.
TEST_F(FileDialogs, AnOpenDialogWaitsForTheUser) {
    EXPECT_FALSE(engine->answer_dialog("main", DialogChoice("/nowhere")));  // nothing open
    // Takes up the first dialog's place in the queue. Without it "/b" would go to dialog A, and B
    // would find no answer.
    engine->queue_dialog_answer("main", DialogAnswer::stay_open());
    engine->queue_dialog_answer("main", DialogAnswer::choose("/b"));  // for the second dialog
    auto first = asio::co_spawn(pool.executor(), test::as_optional(pick_folder(main(), "A")), asio::use_future);
    // A must be open before B starts. Otherwise B could take the stay_open answer and block run
    // for good, since nobody would answer it.
    wait_open(1);
    auto second = run(pick_folder(main(), "B"));  // answered from the queue meanwhile
    EXPECT_EQ(second.value(), DialogChoice("/b"));
    auto third = asio::co_spawn(pool.executor(), test::as_optional(pick_folder(main(), "C")), asio::use_future);
    // The queue is empty by now, so C stays open beside A. Both must be open before the next
    // answer, or the test would not show that the older one gets it.
    wait_open(2);

    ASSERT_TRUE(engine->answer_dialog("main", DialogChoice("/a")));
    EXPECT_EQ(test::wait_for(std::move(first))->value(), DialogChoice("/a"));
    ASSERT_TRUE(engine->answer_dialog("main", DialogChoice()));
    EXPECT_EQ(test::wait_for(std::move(third))->value(), DialogChoice());
}

TEST_F(FileDialogs, RefusedMissingOrAbandonedDialogsFail) {
    engine->fail_next("save_file_dialog", 1, "no portal");
    auto refused = run(save_file_dialog(main(), backup_dialog("Export backup", "x.json")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "no portal");

    // No window has the label "settings", so the call fails as if the window had closed, and no
    // dialog is recorded for it.
    auto nowhere = run(open_file_dialog(WindowHandle(engine, "settings"), backup_dialog("Restore backup", "")));
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().display(), kWindowClosed);
    EXPECT_EQ(engine->count("settings", "open_file_dialog"), 0u);

    // Still open when the loop ends: the reply is dropped, the caller told so.
    auto open = asio::co_spawn(pool.executor(), test::as_optional(open_file_dialog(main(), backup_dialog("Restore backup", ""))),
                               asio::use_future);
    wait_open(1);
    // Ending the loop must resume the waiting caller, or the future would never be ready. The
    // fixture's destructor calls end_loop again, so a second call has to be harmless.
    engine->end_loop();
    auto abandoned = *test::wait_for(std::move(open));
    ASSERT_FALSE(abandoned);
    EXPECT_EQ(abandoned.error().display(), kWindowClosed);
    EXPECT_FALSE(engine->answer_dialog("main", DialogChoice("/late")));
}
