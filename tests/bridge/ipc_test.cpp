/*
 * Drives handle_ipc with hand-built messages and checks what comes back to the page. Page::send
 * parses the argument text, runs the call on a private io_context and returns the reply, while the
 * focus counter of the FakeHost shows whether a call got through to a bridge method. The tests
 * cover calls that succeed, errors raised by the bridge, callers with another webview label, other
 * command names and arguments of the wrong shape. One host serves all sends of a test, so its
 * counters add up across rows.
 */
#include <gtest/gtest.h>

#include <optional>

#include <asio/io_context.hpp>

#include "bridge/ipc_command.hpp"
#include "support.hpp"

using namespace tarnix::bridge;
using tarnix::bridge::testing::FakeHost;
using tarnix::platform::IpcCall;

namespace {

struct Reply {
    bool resolved = false;
    Json value;
};

// Sends one IPC message as the engine would hand it over, runs the call to its
// end and gives the page's answer (none when the call was left unanswered).
struct Page {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    bool handled = false;

    // The callback writes to locals by reference, so it must not run after send returns; ctx.run()
    // finishes the posted work first. An answer given inside handle_ipc and one given later during
    // ctx.run() both end up in reply.
    std::optional<Reply> send(std::string webview, std::string command, const std::string& arguments_text) {
        asio::io_context ctx;
        std::optional<Reply> reply;
        // Counted because a second answer would overwrite reply unnoticed. Zero stays legal, since
        // a call may be left unanswered.
        int answers = 0;
        IpcCall call{std::move(command), std::move(webview), "main", Json::parse(arguments_text),
                     [&](bool resolved, Json value) {
                         ++answers;
                         reply = Reply{resolved, std::move(value)};
                     }};
        // Overwritten by every send, so it speaks for the latest message only.
        handled = handle_ipc(call, host, ctx.get_executor(), nullptr);
        ctx.run();
        EXPECT_LE(answers, 1) << "a call is answered once";
        return reply;
    }
};

}  // namespace

TEST(IpcEntry, TheShellPageReachesItsMethods) {
    Page page;
    auto reply = page.send("main", "bridge", R"({"method":"getSyncStatus","args":[]})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->resolved);
    EXPECT_EQ(reply->value, Json::parse(R"({"state":"unavailable","message":"Sync is not available in this version."})"));

    // The surplus null argument does no harm, and a method without a result resolves with JSON
    // null.
    reply = page.send("main", "bridge", R"({"method":"focusShell","args":[null]})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->resolved);
    EXPECT_TRUE(reply->value.is_null());
    EXPECT_EQ(page.host->shell_focus_requests, 1);
}

TEST(IpcEntry, ErrorsRejectWithTheirDisplayText) {
    Page page;
    struct Row {
        const char* arguments;
        const char* text;
    };
    // Argument numbers start at 1 and name the first one that fails: with only "ws_1" given,
    // closeTab complains about argument 2, and with nothing given about argument 1.
    const Row rows[] = {
        {R"({"method":"syncSignIn","args":[]})", "\"syncSignIn\" is not available in this version yet"},
        {R"({"method":"closeTab","args":["ws_1"]})", "argument 2 must be text"},
        {R"({"method":"closeTab","args":[]})", "argument 1 must be text"},
        {R"({"method":"setSitePermission","args":["ws_1","https://a.example","camera"]})", "argument 4 must be text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto reply = page.send("main", "bridge", row.arguments);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->resolved);
        EXPECT_EQ(reply->value, row.text);
    }
}

TEST(IpcEntry, OnlyTheWebviewLabelledMainMayCall) {
    Page page;
    // Case, a suffix, a leading space or an empty label each miss, so the comparison is exact. The
    // refusal still counts as handled.
    for (const char* label : {"Main", "main2", " main", "tab-tab_1", "", "MAIN"}) {
        SCOPED_TRACE(label);
        auto reply = page.send(label, "bridge", R"({"method":"focusShell","args":[]})");
        EXPECT_TRUE(page.handled);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->resolved);
        EXPECT_EQ(reply->value, "not allowed");
    }
    // A refused caller is not even told about its command.
    auto reply = page.send("tab-tab_1", "nosuch", R"({})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value, "not allowed");
    EXPECT_EQ(page.host->shell_focus_requests, 0);
}

TEST(IpcEntry, OtherCommandsAreLeftToTheFramework) {
    Page page;
    auto reply = page.send("main", "Bridge", R"({"method":"focusShell","args":[]})");
    EXPECT_FALSE(page.handled);
    EXPECT_FALSE(reply);
    EXPECT_EQ(page.host->shell_focus_requests, 0);
}

TEST(IpcEntry, UnreadableCommandArgumentsNeverReachTheBridge) {
    Page page;
    struct Row {
        const char* arguments;
        const char* text;
    };
    // `method` is checked before `args`, so the bare array, which has neither key, reports
    // `method`. A null counts as present with the wrong type, not as missing.
    const Row rows[] = {
        {R"({"args":[]})", "invalid args `method` for command `bridge`: command bridge missing required key method"},
        {R"({"method":7,"args":[]})", "invalid args `method` for command `bridge`: expected a string"},
        {R"({"method":null,"args":[]})", "invalid args `method` for command `bridge`: expected a string"},
        {R"({"method":"focusShell"})", "invalid args `args` for command `bridge`: command bridge missing required key args"},
        {R"({"method":"focusShell","args":{}})", "invalid args `args` for command `bridge`: expected a sequence"},
        {R"({"method":"focusShell","args":null})", "invalid args `args` for command `bridge`: expected a sequence"},
        {R"([])", "invalid args `method` for command `bridge`: command bridge missing required key method"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto reply = page.send("main", "bridge", row.arguments);
        EXPECT_TRUE(page.handled);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->resolved);
        EXPECT_EQ(reply->value, row.text);
    }
    EXPECT_EQ(page.host->shell_focus_requests, 0);
}
