/*
 * Sends window operations through the same IPC entry the pages use and looks at the engine to see
 * whether they arrived. The helper wraps an operation in the command message, sends it under a
 * chosen webview label and parses the reply. One test covers the shell page, one covers bad
 * arguments and engine failures, and one shows that other senders are refused before the engine is
 * touched.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

struct WindowIpc : test::AppFixture {
    // The webview label decides who seems to be asking; without one it is the shell page. A
    // refusal is passed on as the error, a reply is parsed as JSON.
    Result<json> window(json payload, const std::string& webview = "main") {
        auto reply = send(webview, json{{"command", "window"}, {"payload", std::move(payload)}}.dump());
        if (!reply) return std::unexpected(reply.error());
        return json::parse(*reply);
    }
    // Counts the engine calls recorded for the main window under one operation name.
    std::size_t ops(const std::string& op) { return engine->count("main", op); }
};

}  // namespace

TEST(WindowCommand, EachOperationReachesTheMainWindow) {
    WindowIpc shell;
    EXPECT_EQ(shell.window({{"op", "isFullscreen"}}).value_or(json()), false);
    // Success is answered with null, so the fallback is 1: with null as the fallback a refusal
    // would look like success.
    EXPECT_EQ(shell.window({{"op", "setFullscreen"}, {"value", true}}).value_or(json(1)), json());
    EXPECT_TRUE(shell.engine->is_fullscreen("main"));
    EXPECT_EQ(shell.window({{"op", "isFullscreen"}}).value_or(json()), true);
    EXPECT_EQ(shell.window({{"op", "setFullscreen"}, {"value", false}}).value_or(json(1)), json());
    EXPECT_FALSE(shell.engine->is_fullscreen("main"));

    EXPECT_EQ(shell.window({{"op", "isMaximized"}}).value_or(json()), false);
    ASSERT_TRUE(shell.window({{"op", "toggleMaximize"}}));
    EXPECT_TRUE(shell.engine->window_flags("main").maximized);
    EXPECT_EQ(shell.window({{"op", "isMaximized"}}).value_or(json()), true);

    ASSERT_TRUE(shell.window({{"op", "minimize"}}));
    EXPECT_TRUE(shell.engine->window_flags("main").minimized);
    ASSERT_TRUE(shell.window({{"op", "startDrag"}}));
    EXPECT_EQ(shell.ops("start_drag"), 1u);
    EXPECT_FALSE(shell.engine->window_flags("main").closed);
    // Comes last, as the other operations need a window that is still open.
    ASSERT_TRUE(shell.window({{"op", "close"}}));
    EXPECT_TRUE(shell.engine->window_flags("main").closed);
}

TEST(WindowCommand, BadArgumentsAndEngineFailuresReject) {
    WindowIpc shell;
    auto no_value = shell.window({{"op", "setFullscreen"}, {"value", "yes"}});
    ASSERT_FALSE(no_value);
    // The text "yes" is not taken for true; the call stops before the engine is asked.
    EXPECT_EQ(no_value.error().display(), "invalid args `value` for command `window`: expected a boolean");
    EXPECT_FALSE(shell.engine->is_fullscreen("main"));
    auto no_op = shell.window(json::object());
    ASSERT_FALSE(no_op);
    // Without an operation there is no name to append, so the message carries the bare command.
    EXPECT_EQ(no_op.error().display(), "Command window not allowed by ACL");

    // Makes the next minimize fail in the engine; its message must reach the page unchanged.
    shell.engine->fail_next("minimize", 1, "the desktop said no");
    auto failed = shell.window({{"op", "minimize"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "the desktop said no");
    EXPECT_FALSE(shell.engine->window_flags("main").minimized);
}

TEST(WindowCommand, RefusedOutsideTheShellPage) {
    WindowIpc shell;
    struct Case {
        json payload;
        const char* name;
    };
    const Case calls[] = {
        {{{"op", "minimize"}}, "window:minimize"},
        {{{"op", "close"}}, "window:close"},
        {{{"op", "setFullscreen"}, {"value", true}}, "window:setFullscreen"},
    };
    // Each call is tried from two senders: a tab's webview, and the main webview while it is on a
    // foreign address. The label alone does not give access.
    for (const auto& [payload, name] : calls) {
        auto from_tab = shell.window(payload, "tab-tab_1");
        ASSERT_FALSE(from_tab) << name;
        EXPECT_EQ(from_tab.error().display(), std::string("Command ") + name + " not allowed by ACL");
        // The shell view itself, after a navigation off the program's origin.
        platform::IpcSender foreign{"main", "main", "https://evil.example/"};
        auto reply = shell.engine->send_ipc(foreign, json{{"command", "window"}, {"payload", payload}}.dump()).get();
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error().display(), std::string("Command ") + name + " not allowed by ACL");
    }
    // An operation that is not on the list is refused even for the shell page itself.
    auto title = shell.window({{"op", "setTitle"}, {"value", "x"}});
    ASSERT_FALSE(title);
    EXPECT_EQ(title.error().display(), "Command window:setTitle not allowed by ACL");

    auto flags = shell.engine->window_flags("main");
    EXPECT_FALSE(flags.minimized || flags.closed || shell.engine->is_fullscreen("main"));
    // The flags could also be unchanged after a call that did nothing, so the recorded calls are
    // counted as well: none may have arrived.
    EXPECT_EQ(shell.ops("minimize") + shell.ops("request_close") + shell.ops("set_fullscreen"), 0u);
}
