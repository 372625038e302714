/*
 * Follows a page's requests for new windows through the application to one of two ends: a blocked
 * pop-up with a notice, or a new tab. The fixture shows a single tab, and its webview "tab-a"
 * makes the requests. Each outcome is read from the tb:notice events and the tab count.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

// A shown tab whose page asks for new windows.
struct PopUps : ::testing::Test, test::AppFixture {
    std::string ws = app::snapshot_state(*app).workspaces.at(0).id;

    PopUps() {
        {
            // The lock ends with this block, before switchTab runs and gives the tab its webview.
            auto s = app::lock_state(*app);
            state::Workspace& w = s->workspaces.at(0);
            w.tabs.clear();
            state::Tab t;
            t.id = "a";
            t.workspace_id = ws;
            t.url = "https://site.test/";
            w.tabs.push_back(t);
            w.active_tab_id = "a";
            w.focused_tab_id = "a";
        }
        ok("switchTab", {ws, "a"});
    }
    std::size_t tab_count() { return app::snapshot_state(*app).workspaces.at(0).tabs.size(); }
};

}  // namespace

TEST_F(PopUps, AScriptsPopUpIsBlockedWithANoticeUnlessTheSitesShieldIsDown) {
    ASSERT_TRUE(engine->new_window("tab-a", {"https://pop.test/ad", false, false, ""}));
    ASSERT_TRUE(eventually([&] { return !events("tb:notice").empty(); }));
    EXPECT_EQ(events("tb:notice"), (std::vector<json>{"Pop-up blocked: pop.test"}));
    // A blocked request leaves the fixture's one tab alone; the click then makes two and the
    // allowed pop-up three.
    EXPECT_EQ(tab_count(), 1u);

    // A click opens it whatever the shield says.
    ASSERT_TRUE(engine->new_window("tab-a", {"https://click.test/", true, false, ""}));
    ASSERT_TRUE(eventually([&] { return tab_count() == 2; }));

    // Lowers the shield through the workspace's defaults, so a script's request now opens a tab.
    ok("setShieldDefaults", {ws, {{"blockPopups", false}}});
    ASSERT_TRUE(engine->new_window("tab-a", {"https://pop.test/ok", false, false, ""}));
    ASSERT_TRUE(eventually([&] { return tab_count() == 3; }));
    const state::AppState now = app::snapshot_state(*app);
    bool opened = false;
    for (auto& t : now.workspaces.at(0).tabs) opened |= t.url == "https://pop.test/ok";
    EXPECT_TRUE(opened);
    EXPECT_EQ(events("tb:notice").size(), 1u);
}
