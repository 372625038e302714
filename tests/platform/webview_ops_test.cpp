/*
 * Drives the webview and window operations of the platform layer against a headless engine and
 * checks both what the caller gets back and what the engine recorded. A test first scripts the
 * engine with an answer, a failure or dropped completions, then starts the operation and waits for
 * its result through `run`, and finally reads the engine's call list or view state. The scripting
 * has to come before the call it is meant for. The tests on losing the loop also depend on which
 * thread does what and when, so the order of their steps is part of what they test.
 */
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "platform/platform_test_support.hpp"
#include "util/eventually.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {

// gtest needs a class derived from `::testing::Test`; the second base brings in `engine`,
// `make_view`, `main` and `run`. gtest builds a new object for each test, so answers scripted in
// one do not carry over through it.
struct WebviewOps : ::testing::Test, test::HeadlessFixture {};

std::string error_text(const AppError& e) { return e.display(); }

}  // namespace

TEST_F(WebviewOps, ProtocolCallsAnswerTheEnginesTextUnparsed) {
    auto view = make_view("tab-1");
    engine->answer_cdp("Page.captureScreenshot", std::string(R"({"data":"iVBO"})"));
    auto shot = run(call_cdp(view, "Page.captureScreenshot", R"({"format":"png"})"));
    ASSERT_TRUE(shot) << shot.error().display();
    EXPECT_EQ(*shot, R"({"data":"iVBO"})");
    // No answer was scripted for this method, so the reply is the headless engine's own; the test
    // relies on one key of it, not on the whole text.
    auto window = run(call_cdp(view, "Browser.getWindowForTarget", "{}"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(nlohmann::json::parse(*window).contains("windowId"));

    auto calls = engine->calls_of("tab-1");
    // The count must stay at two: making the view adds no entry, so index 0 is the screenshot
    // call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "call_cdp");
    // The parameters went in as text but are recorded as JSON, so spacing does not matter to the
    // comparison.
    EXPECT_EQ(calls[0].args["params"], nlohmann::json({{"format", "png"}}));
}

TEST_F(WebviewOps, ProtocolAndScriptFailuresComeBackAsTheirErrors) {
    auto view = make_view("tab-1");
    // Unknown to the engine: refused when the answer comes.
    auto unknown = run(call_cdp(view, "Foo.bar", "{}"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(error_text(unknown.error()), "not supported by this engine: Foo.bar");
    // Refused at the start.
    engine->fail_next("call_cdp", 1, "the call was not accepted");
    // The count of 1 above limits the failure to this call.
    auto refused = run(call_cdp(view, "Page.reload", "{}"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "the call was not accepted");
    engine->answer_scripts(std::unexpected(AppError::webview("SyntaxError")));
    auto script = run(execute_script(view, "1+"));
    ASSERT_FALSE(script);
    EXPECT_EQ(error_text(script.error()), "SyntaxError");
}

TEST_F(WebviewOps, AScriptAnswersItsResultAsJsonText) {
    auto view = make_view("tab-1");
    // `value_or("?")` turns a failed call into a text that matches nothing expected, so the
    // comparison fails instead of reading a missing value. A script without a result answers the
    // JSON text `null`.
    EXPECT_EQ(run(execute_script(view, "void 0")).value_or("?"), "null");
    engine->answer_scripts(std::string(R"({"text":"hello"})"));
    EXPECT_EQ(run(execute_script(view, "x()")).value_or("?"), R"({"text":"hello"})");
}

// Every way of losing the webview or the loop ends the call with an error, never a hang.
TEST_F(WebviewOps, LostWebviewsRepliesAndLoopsNeverHang) {
    auto view = make_view("tab-1");
    engine->drop_completions(true);
    auto dropped = run(call_cdp(view, "Page.reload", "{}"));
    ASSERT_FALSE(dropped);
    EXPECT_EQ(error_text(dropped.error()), "the tab was closed");
    auto dropped_script = run(execute_script(view, "1"));
    // An unexpected success becomes the empty string, because `error()` must not be called on a
    // result that holds a value.
    EXPECT_EQ(dropped_script ? "" : error_text(dropped_script.error()), "the tab was closed");
    // Switched back so that the errors below come from the closed webview and not from lost
    // completions.
    engine->drop_completions(false);

    ASSERT_TRUE(run(close_webview(view)));
    // The braces run all three operations, in this order, before the first check.
    for (auto r : {run(set_webview_muted(view, true)), run(navigate(view, "https://a.test/")), run(set_visible(view, false))}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(error_text(r.error()), "the tab was closed");
    }
    auto closed_cdp = run(call_cdp(view, "Page.reload", "{}"));
    EXPECT_EQ(closed_cdp ? "" : error_text(closed_cdp.error()), "the tab was closed");

    // A closure still queued when the loop ends. The call runs on a context of this
    // thread, so that it has certainly posted before the loop is ended.
    auto other = make_view("tab-2");
    // Holds the window thread inside the next closure, so whatever is posted after it stays in the
    // queue until `count_down`.
    std::latch release(1);
    engine->window_thread().post([&] { release.wait(); });
    asio::io_context here;
    // Nothing runs yet: the coroutine starts when `here` is polled, which makes the moment of its
    // post certain.
    auto queued = asio::co_spawn(here, set_webview_muted(other, true), asio::use_future);
    here.poll();  // runs up to the wait for the reply
    // On a thread of its own, because the window thread is still held by the latch: should
    // `end_loop` wait for it, calling it here would never reach the `count_down` below.
    std::thread ender([&] { engine->end_loop(); });
    // Ended once it refuses posts; only then may the blocked closure return.
    EXPECT_TRUE(test::eventually([&] { return !engine->window_thread().post([] {}); }));
    // Releasing any earlier could let the queued closure run normally, and the call would then
    // succeed instead of being lost.
    release.count_down();
    ender.join();
    // Resumes the coroutine once its reply has been given up, which fulfils the future.
    here.run();
    auto r = test::wait_for(std::move(queued));
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "the tab was closed");

    // Posting to the ended loop.
    auto refused = run(set_webview_muted(other, true));
    ASSERT_FALSE(refused);
    // A post that is refused outright has a different kind of error from a closure that was queued
    // and then lost.
    EXPECT_EQ(refused.error().kind(), ErrorKind::Framework);
    EXPECT_FALSE(request_fullscreen(main(), true));
}

TEST(ZoomLevels, StepsToTheNextLevelWithATolerance) {
    // `step` counts by its sign alone: 1.1 with step 7 moves one level to 1.25, and step 0 goes
    // back to 1 from anywhere. A factor just short of a level counts as that level, so 1.0995 goes
    // up to 1.25 and not to 1.1. At or beyond either end the input comes back unchanged, as 4.9995
    // and 0.1 do.
    struct Case {
        double from;
        std::int64_t step;
        double to;
    } cases[] = {
        {1.0, 1, 1.1},   {1.0995, 1, 1.25}, {4.9995, 1, 4.9995}, {5, 1, 5},   {0.26, -1, 0.25},
        {0.25, -1, 0.25}, {0.1, -1, 0.1},  {3, 0, 1},           {1.0, -1, 0.9}, {1.1, 7, 1.25},
    };
    for (auto c : cases) EXPECT_DOUBLE_EQ(next_zoom_level(c.from, c.step), c.to) << c.from << " step " << c.step;
}

TEST_F(WebviewOps, ZoomReadsOrMovesTheFactorOnTheWebview) {
    auto view = make_view("tab-1");
    // No step means read without moving. The later calls each start from the factor left on the
    // view: 1.0, 1.1, 1.25, then 0 resets it.
    EXPECT_DOUBLE_EQ(run(zoom_webview(view, std::nullopt)).value_or(0), 1.0);
    EXPECT_DOUBLE_EQ(run(zoom_webview(view, 1)).value_or(0), 1.1);
    EXPECT_DOUBLE_EQ(run(zoom_webview(view, 1)).value_or(0), 1.25);
    EXPECT_DOUBLE_EQ(run(zoom_webview(view, 0)).value_or(0), 1.0);
    EXPECT_DOUBLE_EQ(engine->view("tab-1")->zoom, 1.0);
}

TEST_F(WebviewOps, TabActionCodesAndAutofillOrder) {
    EXPECT_EQ(tab_action_from_code(0), TabAction::Back);
    EXPECT_EQ(tab_action_from_code(1), TabAction::Forward);
    EXPECT_EQ(tab_action_from_code(3), TabAction::HardReload);
    EXPECT_EQ(tab_action_from_code(4), TabAction::Stop);
    // Code 2 is the plain reload, and codes outside the known range, negative ones included, fall
    // back to it.
    for (std::int64_t code : {2, 5, -1, 99}) EXPECT_EQ(tab_action_from_code(code), TabAction::Reload) << code;

    auto view = make_view("tab-1");
    ASSERT_TRUE(run(webview_nav_action(view, TabAction::HardReload)));
    ASSERT_TRUE(run(set_autofill_settings(view, false, true)));
    auto calls = engine->calls_of("tab-1");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args["action"], "reload");
    // The two flags differ on purpose: if the order of the arguments were swapped anywhere on the
    // way, this would show it.
    EXPECT_EQ(calls[1].args, nlohmann::json({{"savePasswords", false}, {"autofill", true}}));
    auto state = engine->view("tab-1");
    EXPECT_FALSE(state->save_passwords);
    EXPECT_TRUE(state->general_autofill);
}

TEST_F(WebviewOps, WindowSizeIsLogicalAndItsFailureIsTheFrameworksError) {
    // Physical pixels and a scale: 2560 by 1640 at scale 2 gives the logical 1280 by 820 expected
    // below.
    engine->set_window_size("main", 2560, 1640, 2);
    auto size = run(window_logical_size(main()));
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->width, 1280);
    EXPECT_DOUBLE_EQ(size->height, 820);
    EXPECT_TRUE(size->usable());
    engine->set_window_size("main", 1, 0.5, 1);
    EXPECT_FALSE(run(window_logical_size(main()))->usable());
    engine->fail_window_size("main", "no surface");
    auto failed = run(window_logical_size(main()));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Framework);
}

TEST_F(WebviewOps, CreationRefusalsAndLabelsAreTheEnginesToJudge) {
    engine->refuse_creations(1, "profile in use");
    WebviewSpec spec;
    spec.label = "tab-1";
    auto refused = run(add_child_webview(main(), spec));
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "profile in use");
    // The same spec works on the second try, so a refused creation must leave its label free.
    ASSERT_TRUE(run(add_child_webview(main(), spec)));
    EXPECT_FALSE(run(add_child_webview(main(), spec))) << "a second webview with the same label";
    EXPECT_EQ(engine->webview_labels("main"), std::vector<std::string>{"tab-1"});
}

// The last reference may go inside a closure on the window thread itself.
TEST(HeadlessLoop, ThePlatformMayBeReleasedOnItsOwnWindowThread) {
    // Which side drops the last reference is a race between the closure and the `reset` below;
    // repeating gives both orders a chance.
    for (int i = 0; i < 20; ++i) {
        auto engine = headless::HeadlessPlatform::create();
        std::promise<void> ran;
        auto& loop = engine->window_thread();
        ASSERT_TRUE(loop.post([keep = engine, &ran]() mutable {
            // If this is the last reference, the platform is destroyed on its own window thread,
            // and `ran` is set only if that returns.
            keep.reset();  // may be the last one
            ran.set_value();
        }));
        engine.reset();
        test::wait_for(ran.get_future());
    }
}

TEST_F(WebviewOps, IpcMessagesCarryTheirSenderAndGetOneReply) {
    EXPECT_FALSE(test::wait_for(engine->send_ipc("main", "{}"))) << "nobody handles it yet";
    engine->set_ipc_handler([this](const IpcSender& sender, std::string message, IpcReply reply) {
        // Copied, since `sender` is a reference and the reply is made on another thread after the
        // handler has returned.
        std::string from = sender.webview_label;
        EXPECT_TRUE(engine->window_thread().on_window_thread());
        // Answered later from another thread, as a handler on the runtime would.
        std::thread([from, message = std::move(message), reply = std::move(reply)]() mutable {
            if (from != "main") {
                reply(std::unexpected(AppError::invalid("not allowed")));
            } else {
                // The message is already JSON text, so it is spliced in as it is: `[1,2]` becomes
                // `{"echo":[1,2]}`.
                reply(std::string(R"({"echo":)") + message + "}");
            }
        }).detach();
    });
    EXPECT_EQ(test::wait_for(engine->send_ipc("main", "[1,2]")).value_or(""), R"({"echo":[1,2]})");
    auto refused = test::wait_for(engine->send_ipc("tab-1", "[]"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "not allowed");
}

TEST_F(WebviewOps, EndingTheLoopLetsTheIpcHandlerGo) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    // Moved in, so the handler owns the only strong reference and `watch` tells exactly when the
    // handler is freed.
    engine->set_ipc_handler([held = std::move(held)](const IpcSender&, std::string, IpcReply reply) {
        reply(std::string("null"));
    });
    EXPECT_FALSE(watch.expired());
    engine->end_loop();
    // Checked without waiting: the handler has to be gone by the time `end_loop` returns.
    EXPECT_TRUE(watch.expired()) << "an application held by its own handler would never be freed";
}
