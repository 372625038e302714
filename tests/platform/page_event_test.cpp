/*
 * Follows page events from the engine into a channel, where they arrive in posting order and
 * stamped with the workspace and tab ids given to the sink. Installing the sink connects a view,
 * and before that a fired event goes nowhere. The last test fixes each checked kind's place in the
 * variant and the names of the shield kinds.
 */
#include <gtest/gtest.h>

#include "platform/page_event.hpp"
#include "platform/platform_test_support.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {
struct PageEvents : ::testing::Test, test::HeadlessFixture {};
}  // namespace

TEST_F(PageEvents, ReachTheChannelInPostingOrderWithTheTabsIds) {
    auto [tx, rx] = util::make_channel<PageEvent>();
    auto view = make_view("tab-t1");
    EXPECT_FALSE(engine->fire("tab-t1", page::LoadStarted{})) << "no sources connected yet";
    ASSERT_TRUE(run(install_page_events(view, PageEventSink{"ws1", "t1", tx})));

    std::vector<PageEventBody> bodies = {
        page::LoadStarted{},
        page::Url{"https://a.test/", false},
        page::Title{"A"},
        page::Favicon{""},  // no usable icon
        page::Download{download::Started{"dl_00", "https://a.test/f", "/tmp/f", -1}},
        page::Download{download::Progress{"dl_00", 10, -1}},
        page::Find{-1, 0},
        page::LoadFinished{true},
    };
    for (auto& b : bodies) ASSERT_TRUE(engine->fire("tab-t1", b));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        auto e = rx.try_receive();
        ASSERT_TRUE(e) << "event " << i;
        EXPECT_EQ(e->workspace_id, "ws1");
        EXPECT_EQ(e->tab_id, "t1");
        // Compares only the kind of event, so the two downloads look alike here; their content is
        // not checked.
        EXPECT_EQ(e->body.index(), bodies[i].index()) << "event " << i;
    }
    EXPECT_FALSE(rx.try_receive());
}

TEST_F(PageEvents, PostingAfterThePumpEndedIsQuiet) {
    auto [tx, rx] = util::make_channel<PageEvent>();
    auto view = make_view("tab-t1");
    ASSERT_TRUE(run(install_page_events(view, PageEventSink{"ws1", "t1", tx})));
    { auto gone = std::move(rx); }
    // The receiver was moved into the block above and destroyed at its end. Firing still returns
    // true because the sources stay connected, so the return value does not tell whether anyone
    // received the event.
    EXPECT_TRUE(engine->fire("tab-t1", page::Title{"late"}));
}

TEST(PageEventKinds, KeepTheirOrderAndShieldNames) {
    // Positions follow the order in which the variant lists its types. A kind inserted in the
    // middle would shift those after it and break these checks. With 19 kinds the last position is
    // 18.
    EXPECT_EQ(PageEventBody(page::Url{}).index(), 0u);
    EXPECT_EQ(PageEventBody(page::Key{}).index(), 7u);
    EXPECT_EQ(PageEventBody(page::Download{}).index(), 14u);
    EXPECT_EQ(PageEventBody(page::ShieldBlock{}).index(), 15u);
    EXPECT_EQ(PageEventBody(page::Audio{}).index(), 16u) << "playing sound comes after the sixteen";
    EXPECT_EQ(PageEventBody(page::Clicked{}).index(), 17u);
    EXPECT_EQ(PageEventBody(page::CloseRequested{}).index(), 18u) << "the page closing its window comes last";
    EXPECT_EQ(std::variant_size_v<PageEventBody>, 19u);
    EXPECT_STREQ(shield_kind_name(ShieldKind::ThirdPartyCookie), "ThirdPartyCookie");
    EXPECT_STREQ(shield_kind_name(ShieldKind::HttpsUpgrade), "HttpsUpgrade");
}
