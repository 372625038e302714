/*
 * Checks how the content area reported for a window becomes the places of its web pages. The first
 * tests call the calculations directly: a rectangle is accepted and stored as an origin with right
 * and bottom insets, panes are cut from that area in logical units, and placements scale panes and
 * holes to physical pixels. The Layout tests send the same reports through the manager and look at
 * what reached the engine. They call engine->sync() before looking, because placing happens on the
 * window thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "webview_manager/manager_fixture.hpp"

using namespace tarnix;
using namespace tarnix::webview_manager;
using platform::ContentPlacement;
using platform::Hole;
using platform::LogicalSize;
using state::ContentRect;
using tarnix::test::ManagerFixture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Origin and insets keep their defaults, and the expected panes below rely on these being (56, 44)
// and 0.
ContentLayout two_tabs(std::uint64_t orientation, double ratio) {
    ContentLayout l;
    l.visible_tab_ids = {"a", "b"};
    l.split_orientation = orientation;
    l.split_ratio = ratio;
    return l;
}

}  // namespace

TEST(ContentBounds, RefusedAndKeptRectangles) {
    struct Row {
        ContentRect r;
        bool ok;
    };
    // The position may be negative but must be finite, while width and height must be finite and
    // above 0.
    const Row rows[] = {
        {{10, 20, 300, 200}, true},
        {{10, 20, 300, 200, kNaN, true}, true},  // radius and sliding are not checked
        {{-10, -5, 1, 1}, true},
        {{10, 20, 0, 200}, false},
        {{10, 20, 300, -1}, false},
        {{kNaN, 20, 300, 200}, false},
        {{10, kInf, 300, 200}, false},
        {{10, 20, kInf, 200}, false},
        {{10, 20, 300, kNaN}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.r.x << " " << row.r.y << " " << row.r.width << " " << row.r.height);
        EXPECT_EQ(acceptable_content_bounds(row.r), row.ok);
    }

    // The clip list keeps the good ones in order; only a finite positive radius survives.
    auto kept = usable_clip_rects({
        {1, 1, 10, 10, 8, true},
        {2, 2, 0, 10, 4},
        {3, 3, 10, 10, kNaN},
        {kNaN, 4, 10, 10},
        {5, 5, 10, 10, -3},
        {6, 6, 10, kInf},
        {7, 7, 10, 10, kInf},
    });
    // The second, fourth and sixth entries go for a zero width, a NaN position and an infinite
    // height. A radius that is NaN, negative or infinite costs only the rounding: the rectangle
    // stays with radius 0.
    EXPECT_EQ(kept, (std::vector<ContentRect>{{1, 1, 10, 10, 8, true}, {3, 3, 10, 10, 0}, {5, 5, 10, 10, 0},
                                              {7, 7, 10, 10, 0}}));
}

TEST(ContentBounds, OriginAndInsets) {
    struct Row {
        const char* what;
        ContentRect r;
        LogicalSize window;
        double origin_x, origin_y, right, bottom;
    };
    // An inset is the window's extent less the start and the size: 1280 - 56 - 1000 = 224. A start
    // of -10 is stored as origin 0 but still counts in the inset, 1280 + 10 - 1000 = 290. An area
    // that sticks out gives 1280 - 56 - 1400 = -176, which is cut to 0 unless the rectangle is
    // sliding.
    const Row rows[] = {
        {"inside", {56, 44, 1000, 700}, {1280, 820}, 56, 44, 224, 76},
        {"left of the window: origin 0, the inset from -10", {-10, 44, 1000, 700}, {1280, 820}, 0, 44, 290, 76},
        {"wider than the window", {56, 44, 1400, 900}, {1280, 820}, 56, 44, 0, 0},
        {"wider and sliding", {56, 44, 1400, 900, 0, true}, {1280, 820}, 56, 44, -176, -124},
        {"a window without area", {56, 44, 1400, 900, 0, true}, {0, 820}, 56, 44, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ContentLayout l;
        record_content_bounds(l, row.r, row.window);
        EXPECT_DOUBLE_EQ(l.origin_x, row.origin_x);
        EXPECT_DOUBLE_EQ(l.origin_y, row.origin_y);
        EXPECT_DOUBLE_EQ(l.inset_right, row.right);
        EXPECT_DOUBLE_EQ(l.inset_bottom, row.bottom);
    }
}

TEST(ContentPanes, FollowTheSplitTheTabsAndFullScreen) {
    // Content area 1006 x 776 at (56, 44) in a 1062 x 820 window.
    const LogicalSize window{1062, 820};
    ContentLayout three;
    three.visible_tab_ids = {"a", "b", "c"};
    ContentLayout one;
    one.visible_tab_ids = {"a"};
    // Full screen overrides the split: the tab gets the whole window from (0, 0), and the other
    // visible tab gets no pane.
    ContentLayout full = two_tabs(0, 0.5);
    full.fullscreen_tab_id = "b";
    ContentLayout full_hidden = two_tabs(2, 0.5);
    full_hidden.fullscreen_tab_id = "z";  // not visible: the normal layout
    ContentLayout squeezed = one;
    // An origin of 5000 in a width of 1062 and insets of 44 + 900 in a height of 820 leave
    // negative sizes both ways, which are raised to 1.
    squeezed.origin_x = 5000;
    squeezed.inset_bottom = 900;
    ContentLayout sliding = one;
    // The width becomes 1062 - 56 + 200 = 1206, so the pane runs past the window's right edge.
    sliding.inset_right = -200;

    struct Row {
        const char* what;
        ContentLayout layout;
        std::vector<Pane> panes;
    };
    // A split leaves a gap of 6. At half, (1006 - 6) x 0.5 = 500 and the second pane starts at 56
    // + 500 + 6 = 562. At ratio 0 the first pane is raised to 1, so the second starts at 63 and
    // keeps 999; a NaN ratio counts as 0. Stacked, 193 puts the second pane at 44 + 193 + 6 = 243
    // with 770 - 193 = 577 left.
    const Row rows[] = {
        {"side by side, half", two_tabs(0, 0.5), {{"a", 56, 44, 500, 776}, {"b", 562, 44, 500, 776}}},
        {"side by side, ratio 0", two_tabs(0, 0), {{"a", 56, 44, 1, 776}, {"b", 63, 44, 999, 776}}},
        {"side by side, ratio NaN", two_tabs(0, kNaN), {{"a", 56, 44, 1, 776}, {"b", 63, 44, 999, 776}}},
        {"side by side, ratio 1", two_tabs(0, 1), {{"a", 56, 44, 1000, 776}, {"b", 1062, 44, 1, 776}}},
        // (776 - 6) x 0.25 = 192.5 rounds away from zero.
        {"stacked", two_tabs(1, 0.25), {{"a", 56, 44, 1006, 193}, {"b", 56, 243, 1006, 577}}},
        {"any other orientation is stacked", two_tabs(7, 0.25), {{"a", 56, 44, 1006, 193}, {"b", 56, 243, 1006, 577}}},
        {"same rectangle", two_tabs(2, 0.5), {{"a", 56, 44, 1006, 776}, {"b", 56, 44, 1006, 776}}},
        {"three tabs", three, {{"a", 56, 44, 1006, 776}, {"b", 56, 44, 1006, 776}, {"c", 56, 44, 1006, 776}}},
        {"one tab", one, {{"a", 56, 44, 1006, 776}}},
        {"no tab", ContentLayout{}, {}},
        {"full screen", full, {{"b", 0, 0, 1062, 820}}},
        {"full screen of a hidden tab", full_hidden, {{"a", 56, 44, 1006, 776}, {"b", 56, 44, 1006, 776}}},
        {"never below one pixel", squeezed, {{"a", 5000, 44, 1, 1}}},
        {"a negative inset widens the area", sliding, {{"a", 56, 44, 1206, 776}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(content_panes(row.layout, window), row.panes);
    }
}

TEST(ContentPlacements, PhysicalPixels) {
    struct Row {
        double logical, scale;
        std::int32_t physical;
    };
    // The product is rounded with halves going away from zero, so 1.25 x 2 = 2.5 gives 3, and is
    // then held within the 32-bit range. A NaN on either side gives 0. The limits matter because
    // converting an out-of-range double to an integer is undefined in C++.
    const Row rows[] = {
        {2.5, 1, 3},  {-2.5, 1, -3}, {1.25, 2, 3},   {100, 1.5, 150},  {kNaN, 1, 0},
        {10, kNaN, 0}, {1e10, 1, kMax}, {-1e10, 1, kMin}, {kInf, 1, kMax}, {2147483647.4, 1, kMax},
    };
    for (const auto& row : rows) EXPECT_EQ(to_physical(row.logical, row.scale), row.physical) << row.logical;
}

TEST(ContentPlacements, HolesInPaneCoordinatesScaled) {
    ContentLayout l = two_tabs(0, 0.5);  // panes (56, 44, 500, 776) and (562, 44, 500, 776)
    // A rectangle makes a hole in a pane only when the two overlap by some area. Touching an edge
    // is not enough: the last one spans 556 to 562, from the end of the first pane to the start of
    // the second.
    l.clip_rects = {
        {0, 0, 56, 100},             // ends on the first pane's left edge: no hole
        {500, 10, 100, 50, 8},       // across the gap: a hole in each pane
        {600, 700, 40, 20},          // second pane only
        {556, 100, 6, 6},            // inside the gap: none
    };
    auto placed = compute_placements(l, {1062, 820}, 2);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].tab_id, "a");
    // A hole is measured from its pane's corner and then scaled: (500 - 56) x 2 = 888 and (10 -
    // 44) x 2 = -68. It is not trimmed to the pane, so it keeps its full size and may start at a
    // negative position.
    EXPECT_EQ(placed[0].placement, (ContentPlacement{112, 88, 1000, 1552, {{888, -68, 200, 100, 16}}}));
    EXPECT_EQ(placed[1].tab_id, "b");
    // The same rectangle starts at (500 - 562) x 2 = -124 here, and the third one at (600 - 562) x
    // 2 = 76 and (700 - 44) x 2 = 1312.
    EXPECT_EQ(placed[1].placement,
              (ContentPlacement{1124, 88, 1000, 1552, {{-124, -68, 200, 100, 16}, {76, 1312, 80, 40, 0}}}));

    // Full screen cuts no holes; a window without area places nothing.
    l.fullscreen_tab_id = "b";
    placed = compute_placements(l, {1062, 820}, 1);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].placement, (ContentPlacement{0, 0, 1062, 820, {}}));
    // A width of half a unit or a NaN height counts as no area, and the answer is an empty list,
    // not panes of one pixel.
    EXPECT_TRUE(compute_placements(l, {0.5, 820}, 1).empty());
    EXPECT_TRUE(compute_placements(two_tabs(0, 0.5), {1062, kNaN}, 1).empty());
}

namespace {

struct Layout : ManagerFixture {
    // Two split tabs and one hidden one in a 1000 x 600 window at scale 2.
    void SetUp() override {
        for (const char* tab : {"t1", "t2", "t3"}) ASSERT_TRUE(create(request(tab)));
        manager->update_layout([](ContentLayout& l) {
            l.visible_tab_ids = {"t1", "t2"};
            l.split_orientation = 0;
            l.split_ratio = 0.5;
        });
        // The engine takes physical pixels, so 2000 x 1200 at scale 2 is 1000 x 600 in logical
        // units. Tests that expect no moves rely on nothing in this setup having placed a page.
        engine->set_window_size("main", 2000, 1200, 2);
    }
    // Empty until the engine has received a first "place" for the tab's view.
    std::optional<ContentPlacement> placed(const std::string& tab) { return engine->view("tab-" + tab)->placement; }
    std::size_t moves() {
        std::size_t n = 0;
        for (const char* tab : {"tab-t1", "tab-t2", "tab-t3"}) n += engine->count(tab, "place");
        return n;
    }
};

}  // namespace

TEST_F(Layout, BoundsAndHolesReachTheVisibleWebviews) {
    // In the window of 1000 x 600 this leaves insets of 1000 - 100 - 806 = 94 and 600 - 50 - 500 =
    // 50.
    ASSERT_TRUE(manager->set_content_bounds({100, 50, 806, 500}));
    engine->sync();
    auto l = manager->layout();
    EXPECT_DOUBLE_EQ(l.origin_x, 100);
    EXPECT_DOUBLE_EQ(l.inset_right, 94);
    EXPECT_DOUBLE_EQ(l.inset_bottom, 50);
    // Area 806 x 500: panes of 400 at x 100 and 506.
    EXPECT_EQ(placed("t1"), (ContentPlacement{200, 100, 800, 1000, {}}));
    EXPECT_EQ(placed("t2"), (ContentPlacement{1012, 100, 800, 1000, {}}));
    EXPECT_FALSE(placed("t3")) << "a hidden tab keeps its place";

    // The NaN entry is dropped. The second is kept in the list but ends at x 100, on the first
    // pane's left edge, so it cuts nothing. The third spans both panes: (450 - 100) x 2 = 700 in
    // the first and (450 - 506) x 2 = -112 in the second.
    ASSERT_TRUE(manager->set_content_clip({{kNaN, 0, 10, 10}, {80, 50, 20, 10}, {450, 60, 100, 40, 8}}));
    engine->sync();
    EXPECT_EQ(manager->layout().clip_rects.size(), 2u);
    EXPECT_EQ(placed("t1")->holes, (std::vector<Hole>{{700, 20, 200, 80, 16}}));
    EXPECT_EQ(placed("t2")->holes, (std::vector<Hole>{{-112, 20, 200, 80, 16}}));

    // Clearing the list takes every hole away.
    ASSERT_TRUE(manager->set_content_clip({}));
    engine->sync();
    EXPECT_TRUE(placed("t1")->holes.empty());
    EXPECT_TRUE(placed("t2")->holes.empty());
    EXPECT_EQ(engine->count("tab-t3", "place"), 0u);
    // The call itself is checked to show that an empty hole list is sent out with the place, so
    // the earlier hole does not stay behind.
    auto last = engine->calls_of("tab-t2").back();
    EXPECT_EQ(last.op, "place");
    EXPECT_EQ(last.args, nlohmann::json::parse(R"({"x":1012,"y":100,"width":800,"height":1000,"holes":[]})"));
}

TEST_F(Layout, ARefusedRectangleChangesNothing) {
    const ContentRect refused[] = {{100, 50, 0, 500}, {100, 50, 800, -1}, {kNaN, 50, 800, 500}};
    for (const auto& r : refused) {
        auto answer = manager->set_content_bounds(r);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind(), ErrorKind::Invalid);
        EXPECT_EQ(answer.error().display(), "Invalid content area");
    }
    // Work queued by a refused report would have run by now, so the zero moves below are
    // conclusive.
    engine->sync();
    EXPECT_DOUBLE_EQ(manager->layout().origin_x, 56);
    EXPECT_DOUBLE_EQ(manager->layout().inset_right, 0);
    EXPECT_EQ(moves(), 0u);
}

TEST_F(Layout, AMinimisedWindowPlacesNothingAndSucceeds) {
    engine->set_window_size("main", 0, 0, 1);
    ASSERT_TRUE(manager->set_content_bounds({100, 50, 800, 500}));
    engine->sync();
    // The origin is recorded even without a window area, but there is no extent to measure insets
    // from, so they become 0.
    EXPECT_DOUBLE_EQ(manager->layout().origin_x, 100);
    EXPECT_DOUBLE_EQ(manager->layout().inset_right, 0);
    EXPECT_TRUE(run(manager->layout_content_webviews()));
    EXPECT_EQ(moves(), 0u);
    EXPECT_TRUE(log_lines("layout: ").empty());
}

TEST_F(Layout, FailuresAreLoggedOnTheWindowThread) {
    // An unreadable window: the report is taken, then dropped with a warning.
    engine->fail_window_size("main", "no surface");
    // Both reports succeed because the window size is read later, on the window thread. The
    // failure then shows only in the log, once for each report, which makes the two lines counted
    // below.
    ASSERT_TRUE(manager->set_content_bounds({100, 50, 800, 500}));
    ASSERT_TRUE(manager->set_content_clip({{10, 10, 10, 10}}));
    engine->sync();
    EXPECT_DOUBLE_EQ(manager->layout().origin_x, 56) << "the bounds wait for a readable window";
    EXPECT_EQ(manager->layout().clip_rects.size(), 1u) << "the clip list is kept";
    auto lines = log_lines("layout: no surface");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" WARN tarnix_browser::webview_manager: layout: no surface"), std::string::npos);
    // Asking for a layout directly hands the same failure back to the caller.
    auto laid = run(manager->layout_content_webviews());
    ASSERT_FALSE(laid);
    EXPECT_EQ(laid.error().kind(), ErrorKind::Framework);
    EXPECT_EQ(moves(), 0u);

    // A page that cannot be moved keeps its place; the other one moves.
    engine->fail_window_size("main", std::nullopt);
    // Just one place call fails, and the visible tabs are placed in order, so it hits t1. The
    // layout as a whole still succeeds.
    engine->fail_next("place", 1, "gone away");
    EXPECT_TRUE(run(manager->layout_content_webviews()));
    EXPECT_FALSE(placed("t1"));
    EXPECT_TRUE(placed("t2"));
    ASSERT_EQ(log_lines("a page could not be moved: gone away").size(), 1u);

    // No window thread: the report is refused.
    engine->end_loop();
    auto refused = manager->set_content_bounds({100, 50, 800, 500});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Framework);
    EXPECT_FALSE(manager->set_content_clip({}));
}
