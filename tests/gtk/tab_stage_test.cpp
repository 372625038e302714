/*
 * Checks how tab views lie over the shell on one stage: how holes are cut, what the pointer hits,
 * what is drawn, how the window's scale divides a placement and when a tooltip goes. The cutting
 * is tested on bare rectangles; the other tests open real tabs and judge the stage by picking
 * widgets, rendering it to a texture, walking its render nodes or reading the tooltip. A change
 * shows only after the main loop has run, so the tests spin it between changing and looking.
 */
#include "gtk/tab_fixture.hpp"
#include "gtk/rect_split.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

// Adds the pieces without looking for overlaps, so an area covered twice makes the sum too large.
double area(const std::vector<Rect>& rs) {
    double a = 0;
    for (auto& r : rs) a += r.width * r.height;
    return a;
}

// The left and top edges count as inside, the right and bottom ones do not, so a point on an edge
// shared by two pieces belongs to one of them.
bool inside_any(const std::vector<Rect>& rs, double x, double y) {
    for (auto& r : rs) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
}

TEST(SubtractRects, CutsHolesOutAndLeavesTheRest) {
    // Areas refer to a 100 x 100 view. The hole over the edge covers x 90 to 100 and y 0 to 40 of
    // it, so 10000 - 400 = 9600 remain. Overlapping holes lose their common 25 x 25 once, not
    // twice: 10000 - 2500 - 2500 + 625 = 5625.
    struct Case {
        const char* what;
        std::vector<Rect> holes;
        double expected_area;
        std::vector<std::pair<double, double>> cut, kept;
    } cases[] = {
        {"no hole", {}, 10000, {}, {{0, 0}, {99, 99}}},
        {"a hole inside", {{10, 10, 20, 20}}, 9600, {{15, 15}}, {{5, 5}, {35, 15}}},
        {"a hole over the edge", {{90, -10, 50, 50}}, 9600, {{95, 5}}, {{85, 5}, {95, 45}}},
        {"a hole outside", {{200, 200, 10, 10}}, 10000, {}, {{50, 50}}},
        {"an empty hole", {{10, 10, 0, 30}}, 10000, {}, {{10, 20}}},
        {"overlapping holes", {{0, 0, 50, 50}, {25, 25, 50, 50}}, 10000 - 2500 - 2500 + 625, {{30, 30}, {70, 70}}, {{80, 10}}},
        {"the whole area", {{-1, -1, 200, 200}}, 0, {{50, 50}}, {}},
    };
    Rect view{0, 0, 100, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pieces = gtk::subtract_rects(view, c.holes);
        EXPECT_DOUBLE_EQ(area(pieces), c.expected_area);  // no overlaps: areas add up exactly
        for (auto [x, y] : c.cut) EXPECT_FALSE(inside_any(pieces, x, y)) << x << "," << y;
        for (auto [x, y] : c.kept) EXPECT_TRUE(inside_any(pieces, x, y)) << x << "," << y;
    }
}

// The stage drawn into an image, as the window shows it.
GdkTexture* render(GtkWidget* widget, GtkWindow* window) {
    // The window must already have its renderer, which draws the nodes here. The caller owns the
    // returned texture and must unref it.
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    // Consumes the snapshot, so just the node and the paintable are left to release.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    return texture;
}

// Channels from 0 to 255, held as int so that a failed check prints numbers and not characters.
struct Pixel {
    int r, g, b;
};
// Downloads the whole texture for one pixel, which is fine for a few points. x and y must lie
// inside the texture; they are not checked.
Pixel pixel_at(GdkTexture* t, int x, int y) {
    int w = gdk_texture_get_width(t), h = gdk_texture_get_height(t);
    std::vector<guchar> data(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(t, data.data(), static_cast<gsize>(w) * 4);
    const guchar* p = &data[(static_cast<std::size_t>(y) * w + x) * 4];  // B, G, R, A
    return {p[2], p[1], p[0]};
}

TEST_F(TabTest, HolesLetThePointerThroughAndAreCutInTheDrawing) {
    LoopbackServer server([](const HttpRequest&) {
        return HttpResponse("<html><body style='margin:0;background:#00ff00'></body></html>");
    });
    Webview& view = open(spec("holes", server.url("/green")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-holes", server.url("/green")); }));
    // Physical pixels at scale 1: the view at (100, 50), 400 x 300, a hole at (50, 60) of it.
    ASSERT_TRUE(view.place(ContentPlacement{100, 50, 400, 300, {Hole{50, 60, 100, 80, 6}}}));
    spin_for(1.0);  // a few frames of the page

    // At (20, 20) of the view, which is left of and above its hole.
    GtkWidget* web = gtk_widget_pick(stage, 120, 70, GTK_PICK_DEFAULT);
    ASSERT_NE(web, nullptr);
    // Picking returns the innermost widget, which may be a child of the web view and not the view
    // itself.
    EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(web) || gtk_widget_get_ancestor(web, WEBKIT_TYPE_WEB_VIEW));
    // Offset by the view's origin, the hole spans x 150 to 250 and y 110 to 190 of the stage.
    EXPECT_EQ(gtk_widget_pick(stage, 160, 120, GTK_PICK_DEFAULT), shell);  // inside the hole
    EXPECT_EQ(gtk_widget_pick(stage, 50, 20, GTK_PICK_DEFAULT), shell);    // outside the view

    GdkTexture* shot = render(stage, window);
    ASSERT_NE(shot, nullptr);
    // Points near the far corners pin the sizes: (480, 330) is still in the view, which ends at
    // (500, 350); (240, 180) is still in the hole and (260, 200) just past it.
    struct Expect {
        int x, y;
        bool green;
    } points[] = {{120, 70, true}, {480, 330, true}, {160, 120, false}, {240, 180, false}, {260, 200, true}, {50, 20, false}};
    for (auto [x, y, green] : points) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        Pixel p = pixel_at(shot, x, y);
        if (green) {
            EXPECT_TRUE(p.g > 200 && p.r < 50) << p.r << " " << p.g << " " << p.b;
        } else {
            // Not green has to mean the red of the shell behind, so an empty or black area fails
            // too.
            EXPECT_TRUE(p.r > 200 && p.g < 50) << p.r << " " << p.g << " " << p.b;
        }
    }
    g_object_unref(shot);

    // A placement without holes takes them all away.
    ASSERT_TRUE(view.place(ContentPlacement{100, 50, 400, 300, {}}));
    spin_for(0.2);
    EXPECT_NE(gtk_widget_pick(stage, 160, 120, GTK_PICK_DEFAULT), shell);
}

// The clips the shell is drawn under, in the stage's pixels; an infinite one where
// it is drawn unclipped.
void shell_clips(GskRenderNode* node, const graphene_rect_t& clip, float dx, float dy, GtkWidget* shell,
                 std::vector<graphene_rect_t>& out) {
    // Walks down the render nodes with the clip so far in stage coordinates and the offset (dx,
    // dy) of the current node. The shell may be drawn several times, once under each clip, so the
    // results are collected in a list.
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            shell_clips(gsk_container_node_get_child(node, i), clip, dx, dy, shell, out);
        break;
    case GSK_CLIP_NODE: {
        graphene_rect_t c = *gsk_clip_node_get_clip(node), inner;
        // The node's clip is in its own coordinates and must be moved to the stage's before it is
        // intersected with the clip from above.
        graphene_rect_offset(&c, dx, dy);
        graphene_rect_intersection(&clip, &c, &inner);
        shell_clips(gsk_clip_node_get_child(node), inner, dx, dy, shell, out);
        break;
    }
    case GSK_TRANSFORM_NODE: {
        float tx = 0, ty = 0;
        // Reads a plain translation; scaling or rotation is not followed by this walk.
        gsk_transform_to_translate(gsk_transform_node_get_transform(node), &tx, &ty);
        shell_clips(gsk_transform_node_get_child(node), clip, dx + tx, dy + ty, shell, out);
        break;
    }
    case GSK_DEBUG_NODE: shell_clips(gsk_debug_node_get_child(node), clip, dx, dy, shell, out); break;
    case GSK_CAIRO_NODE: {
        graphene_rect_t b;
        gsk_render_node_get_bounds(node, &b);
        // The fixture's shell is the only drawing the size of the whole stage.
        if (b.size.width == gtk_widget_get_width(shell) && b.size.height == gtk_widget_get_height(shell)) out.push_back(clip);
        break;
    }
    // Other kinds of node end the walk, so a shell drawn beneath one of them would not be found.
    default: break;
    }
}

TEST_F(TabTest, TheShellIsDrawnOnlyWhereNoPageCoversIt) {
    Webview& view = open(spec("cover"));
    ASSERT_TRUE(view.place(ContentPlacement{100, 50, 400, 300, {Hole{50, 60, 100, 80, 0}}}));
    spin_for(0.3);
    GdkPaintable* paintable = gtk_widget_paintable_new(stage);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(stage), gtk_widget_get_height(stage));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    std::vector<graphene_rect_t> clips;
    // Starts with a rectangle from -1e6 to 1e6, far larger than the stage, to stand for no clip.
    shell_clips(node, GRAPHENE_RECT_INIT(-1e6f, -1e6f, 2e6f, 2e6f), 0, 0, shell, clips);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    // With no clips at all, the check beneath the page would pass without showing anything.
    ASSERT_FALSE(clips.empty()) << "the shell is not drawn";
    auto drawn = [&](float x, float y) {
        graphene_point_t p = GRAPHENE_POINT_INIT(x, y);
        // One clip that holds the point is enough, since the shell is drawn in pieces around the
        // page.
        return std::ranges::any_of(clips, [&](const graphene_rect_t& c) { return graphene_rect_contains_point(&c, &p); });
    };
    EXPECT_TRUE(drawn(50, 20)) << "around the page";
    EXPECT_TRUE(drawn(200, 150)) << "through its hole";
    EXPECT_FALSE(drawn(300, 250)) << "beneath the page";
}

TEST_F(TabTest, APlacementIsDividedByTheWindowsScale) {
    double scale = 2.0;
    // Replaced before the tab is opened, so that the view is made by the factory with scale 2.
    factory = std::make_unique<gtk::TabFactory>(stage, window, [&] { return scale; });
    Webview& view = open(spec("scaled"));
    ASSERT_TRUE(view.place(ContentPlacement{200, 100, 400, 300, {Hole{0, 0, 100, 100, 0}}}));
    spin_for(0.3);
    // The view opened last is the last child of the stage.
    GtkWidget* web = GTK_WIDGET(gtk_widget_get_last_child(stage));
    // Physical sizes halved: 400 / 2 = 200 and 300 / 2 = 150, with the origin (200, 100) becoming
    // (100, 50) below.
    EXPECT_EQ(gtk_widget_get_width(web), 200);
    EXPECT_EQ(gtk_widget_get_height(web), 150);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    ASSERT_TRUE(gtk_widget_compute_point(web, stage, &origin, &at));
    EXPECT_FLOAT_EQ(at.x, 100);
    EXPECT_FLOAT_EQ(at.y, 50);
    // The hole is halved as well and covers x 100 to 150 and y 50 to 100 of the stage, so (120,
    // 70) is in it and (160, 120) is not.
    EXPECT_EQ(gtk_widget_pick(stage, 120, 70, GTK_PICK_DEFAULT), shell);  // the hole, 50 x 50 logical
    EXPECT_NE(gtk_widget_pick(stage, 160, 120, GTK_PICK_DEFAULT), shell);
    ASSERT_TRUE(view.set_visible(false));
    // A hidden view no longer takes the pointer, even where it did a moment ago.
    EXPECT_EQ(gtk_widget_pick(stage, 160, 120, GTK_PICK_DEFAULT), shell);
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

// The tooltip the toolkit shows for a widget of `window`, when one is shown.
GtkWidget* shown_tooltip(GtkWindow* window) {
    // The tooltip is a direct child of the window. Its type is private to GTK, so it is recognised
    // by name, and a tooltip that exists but is not mapped does not count as shown.
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c; c = gtk_widget_get_next_sibling(c)) {
        if (g_str_equal(G_OBJECT_TYPE_NAME(c), "GtkTooltipWindow") && gtk_widget_get_mapped(c)) return c;
    }
    return nullptr;
}

// Joins the text of the labels below the widget, depth first. Null gives an empty string, so a
// missing tooltip can be compared like any other text.
std::string tooltip_text(GtkWidget* w) {
    if (!w) return "";
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
    std::string out;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) out += tooltip_text(c);
    return out;
}

// A tooltip is not left over a view that came in under the resting pointer: the
// shell's, once a tab's view is shown over it, and a page's, once its view is hidden.
TEST_F(TabTest, ATooltipGoesWhenTheViewUnderThePointerChanges) {
    LoopbackServer server([](const HttpRequest& r) {
        std::string title = r.path == "/titled" ? " title='tip of the page'" : "";
        return HttpResponse("<html><body style='margin:0;height:100vh'" + title + ">x</body></html>");
    });
    gtk_widget_set_tooltip_text(shell, "tip of the shell");
    // Moves the pointer twice, so that the second step is a motion within the widget, and then
    // waits for the text. The pointer is left resting there, as the checks that follow require.
    auto hover = [&](const std::string& text) {
        (void)g_spawn_command_line_sync("xdotool mousemove 300 300", nullptr, nullptr, nullptr, nullptr);
        (void)g_spawn_command_line_sync("xdotool mousemove 310 305", nullptr, nullptr, nullptr, nullptr);
        return spin_until([&] { return tooltip_text(shown_tooltip(window)) == text; }, 10);
    };
    auto away = [&] {
        (void)g_spawn_command_line_sync("xdotool mousemove 790 590", nullptr, nullptr, nullptr, nullptr);
        spin_for(0.3);
    };

    // The tooltip must have been seen once, or its absence later would prove nothing.
    ASSERT_TRUE(hover("tip of the shell"));
    Webview& plain = open(spec("plain", server.url("/plain")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-plain", server.url("/plain")); }));
    // The pointer has not moved since: the page came in beneath it.
    spin_for(1.0);
    EXPECT_EQ(tooltip_text(shown_tooltip(window)), "") << "the shell's tooltip over the page";
    ASSERT_TRUE(plain.set_visible(false));
    // Takes the pointer off the spot, so that the next hover starts afresh.
    away();

    Webview& titled = open(spec("titled", server.url("/titled")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-titled", server.url("/titled")); }));
    ASSERT_TRUE(hover("tip of the page"));
    ASSERT_TRUE(titled.set_visible(false));
    spin_for(1.0);
    // Compares with the page's text and not with an empty string, since the shell is under the
    // pointer again and may show its own tooltip.
    EXPECT_NE(tooltip_text(shown_tooltip(window)), "tip of the page");
}

}  // namespace
}  // namespace tarnix::test
