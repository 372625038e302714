/*
 * Runs the page tool commands (find, zoom, capture, save, print and pop-up handling) through the
 * application against a headless engine. Tests call a command with ok(), error() or call(), then
 * read what the engine recorded for the webview "tab-a" or which events reached the shell. Engine
 * replies and failures are queued before the command that should meet them. The fixture must
 * switch to tab a first, since that gives the tab its webview.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/commands/page_tool_commands.hpp"
#include "app_fixture.hpp"
#include "util/clock.hpp"

using namespace tarnix;
using nlohmann::json;
using platform::headless::DialogAnswer;

namespace {

// Page tools on a real application: tab "a" is current and shown, tab "b" never was.
struct PageTools : ::testing::Test, test::AppFixture {
    // The AppFixture base is built before this member, so app exists when the id is read, and the
    // constructor body can use the id.
    std::string ws = app::snapshot_state(*app).workspaces.at(0).id;

    PageTools() {
        {
            // The inner block releases the state lock before the switchTab command runs.
            auto s = app::lock_state(*app);
            state::Workspace& w = s->workspaces.at(0);
            w.tabs.clear();
            for (const char* id : {"a", "b"}) {
                state::Tab t;
                t.id = id;
                t.workspace_id = ws;
                t.url = std::string("https://") + id + ".test/";
                w.tabs.push_back(t);
            }
            w.active_tab_id = "a";
            w.focused_tab_id = "a";
        }
        // Switching shows tab a in the webview "tab-a". Tab b is never switched to, and the
        // capture test relies on it having no webview.
        ok("switchTab", {ws, "a"});
    }
    void no_current_tab() {
        auto s = app::lock_state(*app);
        s->workspaces.at(0).active_tab_id.reset();
        s->workspaces.at(0).focused_tab_id.reset();
    }
    // The calls of `op` on tab a's webview, their arguments.
    std::vector<json> ops(const std::string& op) {
        // Syncs with the engine before its record is read. The matching calls keep their order,
        // which the find and capture tests compare.
        engine->sync();
        std::vector<json> out;
        for (auto& c : engine->calls_of("tab-a"))
            if (c.op == op) out.push_back(c.args);
        return out;
    }
    // Save dialogs are recorded on the main window, not on a tab's webview.
    std::size_t dialogs() { return engine->count("main", "save_file_dialog"); }
    std::size_t tab_count() { return app::snapshot_state(*app).workspaces.at(0).tabs.size(); }
};

}  // namespace

TEST_F(PageTools, WithoutACurrentTabEveryToolAnswersNullAndZoomOne) {
    no_current_tab();
    // The arguments are valid ones, so a null answer comes from the lack of a current tab and not
    // from a refused argument.
    for (auto [method, args] : std::vector<std::pair<const char*, json>>{
             {"findInPage", {"x"}}, {"findInPageNext", json::array()}, {"findInPageStop", json::array()},
             {"captureTab", json::array()}, {"extractPageContent", json::array()}, {"savePage", json::array()},
             {"printPage", json::array()}, {"toggleDevTools", json::array()}}) {
        EXPECT_TRUE(ok(method, args).is_null()) << method;
    }
    EXPECT_EQ(ok("getZoom", json::array()), 1.0);
    // With a current tab the same step would answer 1.1, as the ladder test shows.
    EXPECT_EQ(ok("zoomPage", {1}), 1.0);
    EXPECT_TRUE(ops("find").empty());
    EXPECT_TRUE(ops("set_zoom_factor").empty());
}

TEST_F(PageTools, FindStartsStepsAndStopsOnTheCurrentTab) {
    // A null direction counts as forward; only the next call, with false, starts backward.
    EXPECT_TRUE(ok("findInPage", {"needle", nullptr}).is_null());
    EXPECT_TRUE(ok("findInPage", {"needle", false}).is_null());
    EXPECT_TRUE(ok("findInPageNext", json::array()).is_null());
    EXPECT_TRUE(ok("findInPagePrev", json::array()).is_null());
    // The two steps carry a null term, which tells them apart from a new search: they go on with
    // the term already set.
    EXPECT_EQ(ops("find"), (std::vector<json>{{{"term", "needle"}, {"forward", true}},
                                              {{"term", "needle"}, {"forward", false}},
                                              {{"term", nullptr}, {"forward", true}},
                                              {{"term", nullptr}, {"forward", false}}}));
    EXPECT_TRUE(ok("findInPageStop", json::array()).is_null());
    EXPECT_EQ(ops("stop_find").size(), 1u);
    EXPECT_FALSE(engine->view("tab-a")->find_term);

    // The engine's count reaches the find bar as the page reads it.
    ASSERT_TRUE(engine->fire("tab-a", platform::page::Find{2, 5}));
    // The event arrives asynchronously, so the test polls for it before reading the last one.
    ASSERT_TRUE(eventually([&] { return !events("tb:find").empty(); }));
    EXPECT_EQ(events("tb:find").back(), (json{{"activeMatchOrdinal", 2}, {"matches", 5}, {"finalUpdate", true}}));

    EXPECT_EQ(error("findInPage", {5}), "argument 1 must be text");
    // The next "find" call fails with this text, and the command must hand it on unchanged.
    engine->fail_next("find", 1, "the find bar broke");
    EXPECT_EQ(error("findInPage", {"x"}), "the find bar broke");
}

TEST_F(PageTools, ZoomMovesAlongTheLadderAndANonIntegerStepResets) {
    // Starting at 1.0, a step of 1 gives 1.1 and another gives 1.25. The 1.5 further down is no
    // integer, so it resets to 1.0, from where -1 leads to 0.9. A missing step resets as well.
    EXPECT_EQ(ok("zoomPage", {1}), 1.1);
    EXPECT_EQ(ok("zoomPage", {1}), 1.25);
    EXPECT_EQ(ok("getZoom", json::array()), 1.25);
    EXPECT_EQ(ok("zoomPage", {1.5}), 1.0);
    EXPECT_EQ(ok("zoomPage", {-1}), 0.9);
    EXPECT_EQ(ok("zoomPage", json::array()), 1.0);
    engine->fail_next("set_zoom_factor", 1, "no zoom");
    EXPECT_EQ(error("zoomPage", {1}), "no zoom");
}

TEST_F(PageTools, CaptureAsksForPngOrGlassJpegAndAnswersADataUrl) {
    // One canned reply serves all the captures, so the image type in the data URL follows the
    // requested format and not the bytes returned.
    engine->answer_cdp("Page.captureScreenshot", std::string(R"({"data":"iVBORw0K"})"));
    EXPECT_EQ(ok("captureTab", json::array()), "data:image/png;base64,iVBORw0K");
    EXPECT_EQ(ok("captureTab", {true}), "data:image/jpeg;base64,iVBORw0K");
    EXPECT_EQ(ok("captureTab", {"yes"}), "data:image/png;base64,iVBORw0K") << "only true is glass";
    // Taken before the captures by id below, so exactly three screenshot requests are expected.
    auto sent = ops("call_cdp");
    std::vector<json> params;
    for (auto& c : sent)
        if (c["method"] == "Page.captureScreenshot") params.push_back(c["params"]);
    EXPECT_EQ(params, (std::vector<json>{json::parse(R"({"format":"png"})"),
                                         json::parse(R"({"format":"jpeg","quality":82,"optimizeForSpeed":true})"),
                                         json::parse(R"({"format":"png"})")}));

    // By id: the workspace id is not read; a tab without a webview has nothing to show.
    EXPECT_EQ(ok("captureTabById", {nullptr, "a"}), "data:image/png;base64,iVBORw0K");
    EXPECT_TRUE(ok("captureTabById", {ws, "b"}).is_null());
    // An unknown tab id is answered like a tab without a webview: null, not an error.
    EXPECT_TRUE(ok("captureTabById", {ws, "nope"}).is_null());
    EXPECT_EQ(error("captureTabById", {ws, 7}), "argument 2 must be text");
}

TEST_F(PageTools, CaptureRepliesWithoutDataAreNullAndBrokenOnesFail) {
    struct Case {
        Result<std::string> reply;
        std::optional<std::string> error;  // none: the answer is null
    };
    // Valid JSON without text under "data" gives null, be it a number, an array or an empty
    // object. Text that does not parse, or an error from the engine, fails the command with its
    // message.
    const std::vector<Case> cases{
        {std::string(R"({"data":7})"), std::nullopt},
        {std::string(R"([1,2])"), std::nullopt},
        {std::string("{}"), std::nullopt},
        {std::string("not json"), "the page's answer is not JSON"},
        {std::unexpected(AppError::webview("not supported by this engine: Page.captureScreenshot")),
         "not supported by this engine: Page.captureScreenshot"},
    };
    for (const Case& c : cases) {
        engine->answer_cdp("Page.captureScreenshot", c.reply);
        auto answer = call("captureTab", json::array());
        if (c.error) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().display(), *c.error);
        } else {
            ASSERT_TRUE(answer) << answer.error().display();
            EXPECT_TRUE(answer->is_null());
        }
    }
}

TEST_F(PageTools, SaveScreenshotChecksTheImageBeforeAskingWhereAndWritesTheBytes) {
    // The PNG prefix is checked before any decoding, so a JPEG data URL is refused for its type
    // even though AAAA is valid base64.
    EXPECT_EQ(error("saveScreenshot", {"data:image/jpeg;base64,AAAA"}), "Not a PNG image.");
    // The decoder's own words say what is wrong.
    EXPECT_EQ(error("saveScreenshot", {"data:image/png;base64,@@@"}), "Bad image data: Invalid input length.");
    // The symbol 64 is the byte value of "@", and offset 2 counts from the start of the base64
    // part, not of the whole URL.
    EXPECT_EQ(error("saveScreenshot", {"data:image/png;base64,AA@A"}), "Bad image data: Invalid symbol 64, offset 2.");
    // "AB==" encodes a single byte, which takes six bits from A and two from B. B stands for
    // 000001, so its four unused bits are not zero and the strict decoder refuses it.
    EXPECT_EQ(error("saveScreenshot", {"data:image/png;base64,AB=="}), "Bad image data: Invalid last symbol 66, offset 1.");
    EXPECT_EQ(error("saveScreenshot", {nullptr}), "argument 1 must be text");
    // None of the refused images may have opened a dialog.
    EXPECT_EQ(dialogs(), 0u);

    // Dismissing the dialog is a normal outcome: the command succeeds with saved false and gives
    // no path.
    engine->queue_dialog_answer("main", DialogAnswer::dismiss());
    EXPECT_EQ(ok("saveScreenshot", {"data:image/png;base64,QUJD", "shot.png"}), (json{{"saved", false}}));
    auto asked = engine->calls_of("main");
    json dialog;
    for (auto& c : asked)
        if (c.op == "save_file_dialog") dialog = c.args;
    EXPECT_EQ(dialog["title"], "Save screenshot");
    EXPECT_EQ(dialog["proposedName"], "shot.png");
    EXPECT_EQ(dialog["filters"], json::parse(R"([{"name":"PNG image","extensions":["png"]}])"));

    auto target = dir / "out.png";
    engine->queue_dialog_answer("main", DialogAnswer::choose(target));
    EXPECT_EQ(ok("saveScreenshot", {"data:image/png;base64,QUJD"}), (json{{"saved", true}, {"path", target.string()}}));
    std::ifstream in(target, std::ios::binary);
    // QUJD decodes to the three bytes "ABC", so the file holds the decoded image and not its
    // base64 text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ABC");

    // The missing folder is not created on the way; the command fails instead.
    engine->queue_dialog_answer("main", DialogAnswer::choose(dir / "missing" / "out.png"));
    EXPECT_FALSE(call("saveScreenshot", {"data:image/png;base64,QUJD"})) << "a folder that is not there is an I/O error";
}

TEST(ScreenshotName, IsTheLocalDateAndTime) {
    // Time 0 is still 1969 in zones west of Greenwich, so only "19", the length and the ending are
    // checked, not the full date.
    std::string name = app::default_screenshot_name(0);
    ASSERT_EQ(name.size(), std::string("Screenshot 1970-01-01 000000.png").size()) << name;
    EXPECT_TRUE(name.starts_with("Screenshot 19")) << name;
    EXPECT_TRUE(name.ends_with(".png"));
}

TEST_F(PageTools, PageContentIsTheScriptsJsonAnswer) {
    engine->answer_scripts(std::string(R"({"title":"T","url":"https://a.test/","text":"hello"})"));
    EXPECT_EQ(ok("extractPageContent", json::array()),
              (json{{"title", "T"}, {"url", "https://a.test/"}, {"text", "hello"}}));
    auto scripts = ops("execute_script");
    ASSERT_FALSE(scripts.empty());
    // Looks at the last script only, since the webview may have run others before it.
    EXPECT_EQ(scripts.back()["script"], app::kPageContentScript);

    engine->answer_scripts(std::string("{broken"));
    EXPECT_EQ(error("extractPageContent", json::array()), "the page's answer is not JSON");
    engine->answer_scripts(std::unexpected(AppError::webview("the script threw")));
    EXPECT_EQ(error("extractPageContent", json::array()), "the script threw");
}

TEST_F(PageTools, PageActionsReachTheEngineAndTheirFailuresThePage) {
    struct Case {
        const char* method;
        const char* op;
    };
    for (Case c : {Case{"savePage", "show_save_as_ui"}, Case{"printPage", "show_print_ui"},
                   Case{"toggleDevTools", "open_devtools"}}) {
        EXPECT_TRUE(ok(c.method, json::array()).is_null()) << c.method;
        // Counted before the failure is queued, so just the successful call is in the record.
        EXPECT_EQ(ops(c.op).size(), 1u) << c.method;
        engine->fail_next(c.op, 1, std::string(c.op) + " failed");
        EXPECT_EQ(error(c.method, json::array()), std::string(c.op) + " failed");
    }
}

TEST_F(PageTools, AScriptsPopUpIsBlockedWithANoticeUnlessTheSitesShieldIsDown) {
    // The first flag after the URL tells a click (true) from a script's own request (false). The
    // notice names only the host, and the count stays at the two tabs of the fixture.
    ASSERT_TRUE(engine->new_window("tab-a", {"https://pop.test/ad", false, false, ""}));
    ASSERT_TRUE(eventually([&] { return !events("tb:notice").empty(); }));
    EXPECT_EQ(events("tb:notice"), (std::vector<json>{"Pop-up blocked: pop.test"}));
    EXPECT_EQ(tab_count(), 2u);

    // A click opens it whatever the shield says.
    ASSERT_TRUE(engine->new_window("tab-a", {"https://click.test/", true, false, ""}));
    ASSERT_TRUE(eventually([&] { return tab_count() == 3; }));

    ok("setShieldDefaults", {ws, {{"blockPopups", false}}});
    ASSERT_TRUE(engine->new_window("tab-a", {"https://pop.test/ok", false, false, ""}));
    ASSERT_TRUE(eventually([&] { return tab_count() == 4; }));
    // The copy is kept in a local because, before C++23, a range-for over part of a temporary
    // would read it after its destruction.
    const state::AppState now = app::snapshot_state(*app);
    bool opened = false;
    for (auto& t : now.workspaces.at(0).tabs) opened |= t.url == "https://pop.test/ok";
    EXPECT_TRUE(opened);
    // Still the one notice from the blocked pop-up: neither the click nor the allowed pop-up added
    // another.
    EXPECT_EQ(events("tb:notice").size(), 1u);
}
