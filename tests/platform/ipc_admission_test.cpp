/*
 * Checks which IPC calls the shell capability admits, judged by the command's name, the label of
 * the sending webview and the address of its page. Window calls carry their operation as an
 * argument, and admission_name turns them into names of the form the capability lists. A refusal
 * is a message for the caller, and no value means the call is admitted.
 */
#include <gtest/gtest.h>

#include "platform/ipc_admission.hpp"

using namespace tarnix::platform;

TEST(IpcAdmission, OnlyTheShellViewOnItsOwnPagesForTheTenCommands) {
    const IpcSender shell{"main", "main", app_page_url("index.html")};
    for (const char* command : {"bridge", "event:listen", "event:unlisten", "window:close", "window:minimize",
                                "window:toggleMaximize", "window:startDrag", "window:isFullscreen",
                                "window:setFullscreen", "window:isMaximized"})
        EXPECT_EQ(admit_ipc_call(main_capability, command, shell), std::nullopt) << command;

    struct Case {
        const char* command;
        IpcSender sender;
    };
    // The first five rows keep the admitted sender and vary the command, and the others keep an
    // admitted command and vary the sender. Matching is exact: "Bridge" and "Main" fail on case,
    // "main2" and "shellfish" on extra letters.
    const Case refused[] = {
        {"window:setTitle", shell},
        {"event:emit", shell},
        {"updater:check", shell},
        {"Bridge", shell},
        {"window", shell},
        {"bridge", {"tab-tab_1", "main", "https://a.example/"}},   // a tab's page in the same window
        {"bridge", {"tab-tab_1", "main", app_page_url("index.html")}},
        {"bridge", {"Main", "main", app_page_url("index.html")}},
        {"bridge", {"main2", "main", app_page_url("index.html")}},
        {"bridge", {"main", "main", "https://evil.example/index.html"}},  // the shell view sent off its origin
        {"bridge", {"main", "main", "tarnix-app://shellfish/index.html"}},
        {"bridge", {"main", "main", "tarnix-app://shell.evil/"}},
        {"bridge", {"main", "main", ""}},
    };
    for (const auto& [command, sender] : refused) {
        auto refusal = admit_ipc_call(main_capability, command, sender);
        ASSERT_TRUE(refusal) << command << " from " << sender.webview_label << " at " << sender.page_url;
        EXPECT_EQ(*refusal, std::string("Command ") + command + " not allowed by ACL");
    }
}

TEST(IpcAdmission, WindowCallsAreNamedByTheirOperation) {
    IpcCall call;
    call.command = "window";
    call.arguments = {{"op", "minimize"}};
    EXPECT_EQ(admission_name(call), "window:minimize");
    // An operation that is not a string leaves the bare name "window", which is among the refused
    // commands above, so a malformed call is not admitted.
    call.arguments = {{"op", 3}};
    EXPECT_EQ(admission_name(call), "window");
    call.command = "bridge";
    // The operation counts only for the "window" command; other commands keep their name whatever
    // their arguments hold.
    call.arguments = {{"op", "minimize"}};
    EXPECT_EQ(admission_name(call), "bridge");
    EXPECT_TRUE(is_app_page("tarnix-app://shell"));
    EXPECT_TRUE(is_app_page("tarnix-app://shell/assets/main.js?x#y"));
    // A port makes it another origin, even though the host is the same.
    EXPECT_FALSE(is_app_page("tarnix-app://shell:8080/"));
}
