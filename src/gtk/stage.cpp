/*
 * Stacks a shell web view, content views above it and a short notice in one GTK widget, and lets
 * the shell show and take the pointer through holes in the content views. Placing a view stores
 * its rectangle and holes and queues an allocation and a redraw; the allocation then positions the
 * children, and the snapshot paints the shell only where no content covers it. The state sits in
 * one StageData per stage, whose list follows the child order of the views. A view must be added
 * before it can be placed, and showing it is left to the caller.
 */
#include "gtk/stage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "gtk/rect_split.hpp"

namespace tarnix::platform::gtk {

namespace {

// ---- content view: a WebKitWebView that lets the pointer through its holes ----

struct ContentView {
    // GObject treats a pointer to the instance as a pointer to its parent, so this member stays
    // first. The vector hangs off a pointer because GObject hands out zeroed memory and runs no
    // C++ constructor.
    WebKitWebView parent;
    std::vector<Rect>* holes;  // relative to the view's top-left corner
};
struct ContentViewClass {
    WebKitWebViewClass parent_class;
};

G_DEFINE_TYPE(ContentView, tarnix_content_view, WEBKIT_TYPE_WEB_VIEW)

ContentView* as_content_view(GtkWidget* w) {
    return G_TYPE_CHECK_INSTANCE_TYPE(w, tarnix_content_view_get_type()) ? reinterpret_cast<ContentView*>(w)
                                                                        : nullptr;
}

// GTK asks this while it looks for the widget under the pointer; FALSE inside a hole sends the
// search on to what lies beneath. Edges are half-open: a hole with x 10 and width 20 takes 10 but
// not 30.
gboolean content_view_contains(GtkWidget* widget, double x, double y) {
    auto* self = reinterpret_cast<ContentView*>(widget);
    for (const Rect& h : *self->holes) {
        if (x >= h.x && x < h.x + h.width && y >= h.y && y < h.y + h.height) return FALSE;
    }
    return GTK_WIDGET_CLASS(tarnix_content_view_parent_class)->contains(widget, x, y);
}

void content_view_finalize(GObject* object) {
    delete reinterpret_cast<ContentView*>(object)->holes;
    // Chaining up comes last, once this class's own data is gone; without it the parent classes
    // would leak what they hold.
    G_OBJECT_CLASS(tarnix_content_view_parent_class)->finalize(object);
}

void tarnix_content_view_init(ContentView* self) { self->holes = new std::vector<Rect>(); }

void tarnix_content_view_class_init(ContentViewClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = content_view_finalize;
    GTK_WIDGET_CLASS(klass)->contains = content_view_contains;
}

// ---- stage ----

struct Placed {
    GtkWidget* view = nullptr;
    Rect rect;
};

// Created in the instance init and freed in finalize, so it outlives dispose: a late call still
// finds valid, emptied state.
struct StageData {
    GtkWidget* shell = nullptr;
    std::vector<Placed> contents;  // bottom to top
    bool tooltip_check_due = false;
    // The notice: a label made on first use, hidden while none is shown.
    GtkWidget* notice = nullptr;
    GtkWidget* notice_over = nullptr;  // the content view it is shown over
    // 0 while no timeout is pending.
    guint notice_timer = 0;
    GtkCssProvider* notice_style = nullptr;
};

constexpr int kNoticeMargin = 16;
constexpr const char* kNoticeCss =
    ".tarnix-stage-notice { background-color: rgba(32, 33, 36, 0.92); color: #ffffff; padding: 10px 18px;"
    " border-radius: 8px; font-size: 15px; }";

struct Stage {
    GtkWidget parent;
    StageData* data;
};
struct StageClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(Stage, tarnix_stage, GTK_TYPE_WIDGET)

StageData& data_of(GtkWidget* stage) {
    // With assertions on, a widget of another type stops the program here instead of being read as
    // a Stage.
    g_assert(G_TYPE_CHECK_INSTANCE_TYPE(stage, tarnix_stage_get_type()));
    return *reinterpret_cast<Stage*>(stage)->data;
}

// Null for a view that is not on the stage. The pointer goes into the vector, so adding or
// removing a view invalidates it.
Placed* find_placed(StageData& d, GtkWidget* view) {
    auto it = std::ranges::find(d.contents, view, &Placed::view);
    return it == d.contents.end() ? nullptr : &*it;
}

// Whole pixels, with the far edge rounded on its own so that neighbours meet exactly.
struct PixelRect {
    int x, y, width, height;
};
// A rect with x 10.4 and width 20.3 ends at 30.7, so it becomes x 10, width 21, and a neighbour
// starting at 30.7 begins at 31. Rounding the width alone would give 20 and leave a gap. Values
// that are not finite count as 0, and a negative size becomes 0.
PixelRect to_pixels(const Rect& r) {
    auto px = [](double v) { return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0; };
    int x = px(r.x), y = px(r.y);
    return {x, y, std::max(0, px(r.x + r.width) - x), std::max(0, px(r.y + r.height) - y)};
}

void stage_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                   int* minimum_baseline, int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    // Only a visible shell gives a natural size. The minimum stays 0 and the content views are not
    // asked, so placing them never changes the size the stage requests.
    StageData& d = data_of(widget);
    if (d.shell && gtk_widget_get_visible(d.shell)) {
        int min = 0, nat = 0;
        gtk_widget_measure(d.shell, orientation, for_size, &min, &nat, nullptr, nullptr);
        *natural = nat;
    }
}

// GTK expects a child to be measured before it is allocated, and never to get less than its
// minimum. A child given width 100 with a minimum of 120 therefore gets 120 and reaches past its
// rectangle; the height is measured for that final width.
void allocate_child(GtkWidget* child, int x, int y, int width, int height) {
    int min_w = 0, min_h = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_w, nullptr, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, std::max(width, min_w), &min_h, nullptr, nullptr, nullptr);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_widget_allocate(child, std::max(width, min_w), std::max(height, min_h), -1,
                        gsk_transform_translate(nullptr, &at));
}

// The toolkit asks a widget for its tooltip only when the pointer moves: a view that
// came or went under a resting pointer would leave the tooltip of what was there
// before on screen. Asked again once the lay-out is done.
void check_tooltip_soon(GtkWidget* stage) {
    StageData& d = data_of(stage);
    // Allocations that follow each other before the idle callback runs share one query. The
    // reference taken below keeps the stage alive until then.
    if (d.tooltip_check_due) return;
    d.tooltip_check_due = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer w) {
            auto* stage = static_cast<GtkWidget*>(w);
            data_of(stage).tooltip_check_due = false;
            if (gtk_widget_get_mapped(stage)) gtk_widget_trigger_tooltip_query(stage);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(stage), g_object_unref);
}

// Rectangles that merely touch do not overlap: one ending at x 10 and one starting at 10 are
// apart.
bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Centred near the top of `area`, unless that covers a hole, where the shell page
// shows an open menu or popover through the view: then the free place nearest the
// top and, at that height, nearest the centre, beside or below the holes. Where
// none is free it stays centred.
PixelRect notice_place(const PixelRect& area, const std::vector<PixelRect>& holes, int w, int h) {
    const int centred = area.x + (area.width - w) / 2;
    const PixelRect top{centred, area.y + kNoticeMargin, w, h};
    auto clear = [&](const PixelRect& r) {
        return std::ranges::none_of(holes, [&](const PixelRect& hole) { return overlaps(r, hole); });
    };
    if (clear(top)) return top;
    // Candidates are the centre and the places just beside or below each hole. In an 800 by 600
    // area at 0,0, a 200 by 40 notice starts at 300,16. A hole at 350,0 of 200 by 100 blocks that
    // and adds x 134 and 566 and y 116; 134,16 wins, since height counts before distance from the
    // centre.
    std::vector<int> xs{centred}, ys{top.y};
    for (const PixelRect& hole : holes) {
        xs.push_back(hole.x - kNoticeMargin - w);
        xs.push_back(hole.x + hole.width + kNoticeMargin);
        ys.push_back(hole.y + hole.height + kNoticeMargin);
    }
    // In an area too narrow for the notice, right would fall below left, which std::clamp does not
    // allow; the max keeps them in order.
    const int left = area.x + kNoticeMargin, right = std::max(left, area.x + area.width - kNoticeMargin - w);
    std::optional<PixelRect> best;
    for (int y : ys) {
        if (y < top.y || y + h > area.y + area.height - kNoticeMargin) continue;
        for (int x : xs) {
            const PixelRect r{std::clamp(x, left, right), y, w, h};
            // Tested after the clamp, which can push a candidate back onto a hole.
            if (!clear(r)) continue;
            if (!best || std::pair(r.y, std::abs(r.x - centred)) < std::pair(best->y, std::abs(best->x - centred))) best = r;
        }
    }
    return best.value_or(top);
}

// Over its view (see notice_place), or centred near the top of the stage when that
// view is not shown.
void allocate_notice(StageData& d, int width, int height) {
    PixelRect area{0, 0, width, height};
    std::vector<PixelRect> holes;
    if (Placed* p = find_placed(d, d.notice_over); p && gtk_widget_get_visible(p->view)) {
        area = to_pixels(p->rect);
        if (ContentView* cv = as_content_view(p->view)) {
            // Holes are relative to their view, so its rounded origin is added to compare them
            // with the notice in stage coordinates.
            for (const Rect& h : *cv->holes) holes.push_back(to_pixels({h.x + area.x, h.y + area.y, h.width, h.height}));
        }
    }
    int natural_width = 0, natural_height = 0;
    gtk_widget_measure(d.notice, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural_width, nullptr, nullptr);
    // The label wraps, so its width is settled first and the height measured for it: a natural
    // width of 500 in an area 400 wide becomes 368.
    int w = std::min(natural_width, std::max(0, area.width - 2 * kNoticeMargin));
    gtk_widget_measure(d.notice, GTK_ORIENTATION_VERTICAL, w, nullptr, &natural_height, nullptr, nullptr);
    const PixelRect at = notice_place(area, holes, w, natural_height);
    allocate_child(d.notice, at.x, at.y, at.width, at.height);
}

void stage_size_allocate(GtkWidget* widget, int width, int height, int) {
    StageData& d = data_of(widget);
    if (d.shell && gtk_widget_get_visible(d.shell)) allocate_child(d.shell, 0, 0, width, height);
    for (const Placed& p : d.contents) {
        if (!gtk_widget_get_visible(p.view)) continue;
        PixelRect r = to_pixels(p.rect);
        allocate_child(p.view, r.x, r.y, r.width, r.height);
    }
    check_tooltip_soon(widget);
    // Placed again on each allocation, so a notice follows its view when that view moves or its
    // holes change.
    if (d.notice && gtk_widget_get_visible(d.notice)) allocate_notice(d, width, height);
}

// The same rounding as in the allocation, so that drawing is clipped to the pixels the view was
// placed on.
Rect pixel_area(const Rect& r) {
    PixelRect p = to_pixels(r);
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.width), static_cast<double>(p.height)};
}

void snapshot_clipped(GtkWidget* stage, GtkWidget* child, GtkSnapshot* snapshot, const Rect& clip) {
    graphene_rect_t r = GRAPHENE_RECT_INIT(static_cast<float>(clip.x), static_cast<float>(clip.y),
                                           static_cast<float>(clip.width), static_cast<float>(clip.height));
    // The clip is in stage coordinates; each push needs its pop, or the clip would apply to what
    // is drawn next.
    gtk_snapshot_push_clip(snapshot, &r);
    gtk_widget_snapshot_child(stage, child, snapshot);
    gtk_snapshot_pop(snapshot);
}

// The parts of a shown view its page covers: all of it but its holes.
std::vector<Rect> opaque_parts(const Placed& p) {
    Rect area = pixel_area(p.rect);
    ContentView* cv = as_content_view(p.view);
    if (!cv || cv->holes->empty()) return {area};
    std::vector<Rect> holes;
    for (const Rect& h : *cv->holes) holes.push_back({h.x + area.x, h.y + area.y, h.width, h.height});
    return subtract_rects(area, holes);
}

void stage_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    StageData& d = data_of(widget);
    std::vector<std::pair<GtkWidget*, std::vector<Rect>>> shown;
    std::vector<Rect> covered;
    for (const Placed& p : d.contents) {
        // A hidden view covers nothing, so the shell is drawn in its place.
        if (!gtk_widget_get_visible(p.view)) continue;
        auto& [view, parts] = shown.emplace_back(p.view, opaque_parts(p));
        covered.insert(covered.end(), parts.begin(), parts.end());
    }
    // The shell is seen only around the shown pages and through their holes: drawn
    // there alone, a frame composites each pixel once instead of twice.
    if (d.shell && covered.empty()) gtk_widget_snapshot_child(widget, d.shell, snapshot);
    // A view filling all but the top 100 pixels of the stage leaves just that strip of the shell
    // to draw.
    if (d.shell && !covered.empty()) {
        Rect whole{0, 0, static_cast<double>(gtk_widget_get_width(widget)), static_cast<double>(gtk_widget_get_height(widget))};
        for (const Rect& piece : subtract_rects(whole, covered)) snapshot_clipped(widget, d.shell, snapshot, piece);
    }
    for (const auto& [view, parts] : shown) {
        ContentView* cv = as_content_view(view);
        if (!cv || cv->holes->empty()) {
            gtk_widget_snapshot_child(widget, view, snapshot);
            continue;
        }
        // The view is drawn once per opaque piece; drawn whole, it would paint over the shell in
        // its holes.
        for (const Rect& piece : parts) snapshot_clipped(widget, view, snapshot, piece);
    }
    // Last, so it lies over the views although it comes before them among the children.
    if (d.notice && gtk_widget_get_visible(d.notice)) gtk_widget_snapshot_child(widget, d.notice, snapshot);
}

// Also fit for a stage that never had a notice: the timer id is then 0 and the label null.
void hide_notice(StageData& d) {
    if (d.notice_timer) g_source_remove(std::exchange(d.notice_timer, 0));
    d.notice_over = nullptr;
    if (d.notice) gtk_widget_set_visible(d.notice, FALSE);
}

// Dispose may run more than once, so each pointer is cleared and the list emptied as it is
// released. GTK wants the children unparented before the widget is finalized.
void stage_dispose(GObject* object) {
    StageData& d = *reinterpret_cast<Stage*>(object)->data;
    for (Placed& p : d.contents) gtk_widget_unparent(p.view);
    d.contents.clear();
    // The timeout holds a bare pointer to the stage, so it must be gone before the stage is.
    hide_notice(d);
    g_clear_pointer(&d.notice, gtk_widget_unparent);
    if (d.notice_style) {
        // The style was added to the whole display and would outlive the stage there if it were
        // not removed.
        gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(object)),
                                                      GTK_STYLE_PROVIDER(d.notice_style));
        g_clear_object(&d.notice_style);
    }
    g_clear_pointer(&d.shell, gtk_widget_unparent);
    G_OBJECT_CLASS(tarnix_stage_parent_class)->dispose(object);
}

void stage_finalize(GObject* object) {
    delete reinterpret_cast<Stage*>(object)->data;
    G_OBJECT_CLASS(tarnix_stage_parent_class)->finalize(object);
}

void tarnix_stage_init(Stage* self) { self->data = new StageData(); }

void tarnix_stage_class_init(StageClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = stage_dispose;
    G_OBJECT_CLASS(klass)->finalize = stage_finalize;
    auto* w = GTK_WIDGET_CLASS(klass);
    w->measure = stage_measure;
    w->size_allocate = stage_size_allocate;
    w->snapshot = stage_snapshot;
}

}  // namespace

GtkWidget* stage_new() { return GTK_WIDGET(g_object_new(tarnix_stage_get_type(), nullptr)); }

void stage_set_shell(GtkWidget* stage, GtkWidget* shell_view) {
    StageData& d = data_of(stage);
    if (d.shell == shell_view) return;
    // Unparenting drops the stage's reference to the old shell. A null shell_view stops after this
    // and leaves the stage without one.
    g_clear_pointer(&d.shell, gtk_widget_unparent);
    if (!shell_view) return;
    d.shell = shell_view;
    // First child: drawn first and picked last, beneath every content view.
    gtk_widget_insert_after(shell_view, stage, nullptr);
}

// The result is a floating reference, which stage_add_content sinks when it parents the view. With
// a related view, the context and session arguments are ignored.
GtkWidget* content_view_new(WebKitWebContext* context, WebKitNetworkSession* session,
                            WebKitUserContentManager* content, WebKitSettings* settings,
                            WebKitWebsitePolicies* policies, WebKitWebView* related) {
    // A related view takes its context and session from the view it belongs to.
    if (related) {
        return GTK_WIDGET(g_object_new(tarnix_content_view_get_type(), "related-view", related,
                                       "user-content-manager", content, "settings", settings,
                                       "website-policies", policies, nullptr));
    }
    return GTK_WIDGET(g_object_new(tarnix_content_view_get_type(), "web-context", context, "network-session",
                                   session, "user-content-manager", content, "settings", settings,
                                   "website-policies", policies, nullptr));
}

// A view starts hidden and stays so until the caller shows it; placing it does not. Adding it
// twice does nothing, as a widget can have only one parent.
void stage_add_content(GtkWidget* stage, GtkWidget* view) {
    StageData& d = data_of(stage);
    if (find_placed(d, view)) return;
    gtk_widget_set_visible(view, FALSE);
    gtk_widget_set_parent(view, stage);  // last child: on top
    d.contents.push_back({view, {}});
}

void stage_remove_content(GtkWidget* stage, GtkWidget* view) {
    StageData& d = data_of(stage);
    auto it = std::ranges::find(d.contents, view, &Placed::view);
    if (it == d.contents.end()) return;
    // The entry and the notice go before the unparent, which may release the last reference to the
    // view.
    d.contents.erase(it);
    if (d.notice_over == view) hide_notice(d);
    gtk_widget_unparent(view);
}

void stage_place_content(GtkWidget* stage, GtkWidget* view, const Rect& rect, const std::vector<Rect>& holes) {
    StageData& d = data_of(stage);
    Placed* p = find_placed(d, view);
    if (!p) return;
    p->rect = rect;
    // Replaces all earlier holes; an empty list makes the view solid again. A widget of another
    // type only gets its rectangle.
    if (ContentView* cv = as_content_view(view)) *cv->holes = holes;
    gtk_widget_queue_allocate(stage);
    // New holes alone may leave every child's allocation as it was, yet change what must be
    // painted.
    gtk_widget_queue_draw(stage);
}

// One notice at a time: a new one replaces the text, the view and the running time of the one
// before. A view that is not on the stage is accepted, and the notice then goes by the stage's own
// area.
void stage_show_notice(GtkWidget* stage, GtkWidget* view, const std::string& text, unsigned ms) {
    StageData& d = data_of(stage);
    if (!d.notice) {
        d.notice_style = gtk_css_provider_new();
        gtk_css_provider_load_from_data(d.notice_style, kNoticeCss, -1);
        gtk_style_context_add_provider_for_display(gtk_widget_get_display(stage), GTK_STYLE_PROVIDER(d.notice_style),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        d.notice = gtk_label_new(nullptr);
        gtk_label_set_wrap(GTK_LABEL(d.notice), TRUE);
        gtk_label_set_justify(GTK_LABEL(d.notice), GTK_JUSTIFY_CENTER);
        gtk_widget_add_css_class(d.notice, "tarnix-stage-notice");
        gtk_widget_set_can_target(d.notice, FALSE);  // the page keeps the pointer
        // Above the shell among the children, beneath the views: what is drawn last is
        // up to the snapshot, and the newest view stays the last child.
        gtk_widget_insert_after(d.notice, stage, d.shell);
    }
    // Stops the earlier timeout, which would otherwise hide the new notice too soon.
    hide_notice(d);
    gtk_label_set_text(GTK_LABEL(d.notice), text.c_str());
    d.notice_over = view;
    gtk_widget_set_visible(d.notice, TRUE);
    d.notice_timer = g_timeout_add(
        ms,
        [](gpointer s) -> gboolean {
            StageData& d = data_of(static_cast<GtkWidget*>(s));
            // This source ends through its return value, so the id is cleared first to keep
            // hide_notice from removing it as well.
            d.notice_timer = 0;
            hide_notice(d);
            return G_SOURCE_REMOVE;
        },
        stage);
    gtk_widget_queue_allocate(stage);
}

void stage_hide_notice(GtkWidget* stage, GtkWidget* view) {
    StageData& d = data_of(stage);
    // A notice shown over another view is left alone.
    if (d.notice_over == view) hide_notice(d);
}

}  // namespace tarnix::platform::gtk
