/*
 * Sends navigation actions, CDP calls and scripts to a tab through the manager, then compares what
 * the engine recorded under "tab-" plus the tab id with what the caller got back.
 */
#include <gtest/gtest.h>

#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using tarnix::test::ManagerFixture;

namespace {
struct PageOperations : ManagerFixture {};
}  // namespace

TEST_F(PageOperations, NavigationActionsByCode) {
    EXPECT_TRUE(run(manager->run_nav_action("no-webview", 0))) << "a tab without a webview is left alone";
    ASSERT_TRUE(create(request("t1")));
    // Creating the tab may already have recorded calls, so the comparison below starts after them.
    auto before = engine->calls_of("tab-t1").size();
    // Codes 0, 1, 2 and 4 become back, forward, reload and stop. Code 3 goes out as a CDP
    // Page.reload that ignores the cache, and 5, which has no action of its own, falls back to a
    // plain reload.
    for (std::int64_t code : {0, 1, 2, 3, 4, 5}) ASSERT_TRUE(run(manager->run_nav_action("t1", code))) << code;
    auto calls = engine->calls_of("tab-t1");
    std::vector<std::string> seen;
    for (auto i = before; i < calls.size(); ++i) {
        seen.push_back(calls[i].op == "call_cdp" ? calls[i].args["method"].get<std::string>() + " " +
                                                       calls[i].args["params"].dump()
                                                 : calls[i].args["action"].get<std::string>());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"back", "forward", "reload", R"(Page.reload {"ignoreCache":true})",
                                              "stop", "reload"}));

    engine->fail_next("nav_action", 1, "no history");
    auto failed = run(manager->run_nav_action("t1", 0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Webview);
    EXPECT_EQ(failed.error().display(), "no history");
}

TEST_F(PageOperations, ByTabIdATabWithoutAWebviewWasClosed) {
    // Unlike run_nav_action, which succeeds without a webview, these two must return an error.
    for (auto r : {run(manager->call_cdp("t9", "Page.reload", "{}")), run(manager->execute_script("t9", "1"))}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "the tab was closed");
    }
    EXPECT_TRUE(engine->calls_of("tab-t9").empty());
    ASSERT_TRUE(create(request("t1")));
    engine->answer_scripts(std::string("42"));
    EXPECT_EQ(run(manager->execute_script("t1", "6*7")).value_or(""), "42");
    ASSERT_TRUE(run(set_tab_muted(*run(manager->tab_webview("t1")), true)));
    EXPECT_TRUE(engine->view("tab-t1")->muted);
}
