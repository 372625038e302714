// Where the tab webviews go: the shell page reports its content rectangle and the
// popups that overlap it; each report is applied on the window thread and leads to
// one lay-out of the visible tab webviews.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/log.hpp"
#include "util/try.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::webview_manager {

namespace {

spdlog::logger& manager_log() { return log::get("tarnix_browser::webview_manager"); }

// std::max(NaN, 1.0) is NaN: a not-a-number side must become 1 as well.
double at_least_one(double v) { return std::isnan(v) || v < 1.0 ? 1.0 : v; }

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// The size comparisons alone would let infinity through, hence the finite checks. A negative
// origin is accepted.
bool acceptable_content_bounds(const state::ContentRect& r) {
    return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height) && r.width > 0 && r.height > 0;
}

// A bad rectangle is dropped without refusing the others, and the order of the rest is kept. A
// radius that is negative or not finite only becomes 0; its rectangle stays.
std::vector<state::ContentRect> usable_clip_rects(std::vector<state::ContentRect> rects) {
    std::vector<state::ContentRect> kept;
    for (state::ContentRect& r : rects) {
        if (!acceptable_content_bounds(r)) continue;
        if (!(finite(r.radius) && r.radius > 0)) r.radius = 0;
        kept.push_back(r);
    }
    return kept;
}

// Stores the rectangle as an origin plus insets from the right and bottom edges, so content_panes
// can follow a resized window without a new report. With x 200 and width 700 in a window 1000 wide
// the right inset is 100; at 1200 wide the area becomes 900.
void record_content_bounds(ContentLayout& l, const state::ContentRect& r, platform::LogicalSize window) {
    l.origin_x = std::max(r.x, 0.0);
    l.origin_y = std::max(r.y, 0.0);
    // The insets start from the rectangle as given, so one that starts left of the
    // window still ends where the page says.
    double right = 0;
    double bottom = 0;
    // Without a usable window size the insets stay 0, and the area then reaches the window's right
    // and bottom edges.
    if (window.usable()) {
        right = window.width - r.x - r.width;
        bottom = window.height - r.y - r.height;
    }
    // While the page slides the content area past the window's edge, the webview follows it.
    if (!r.sliding) {
        // An inset below 0 would push the area past the window. Only a sliding report keeps it: x
        // 200 and width 900 in a window 1000 wide give -100, which preserves the width of 900.
        right = std::max(right, 0.0);
        bottom = std::max(bottom, 0.0);
    }
    l.inset_right = right;
    l.inset_bottom = bottom;
}

std::vector<Pane> content_panes(const ContentLayout& l, platform::LogicalSize window) {
    const auto& ids = l.visible_tab_ids;
    // A fullscreen id that is not among the visible tabs is ignored, and the normal lay-out
    // applies.
    if (l.fullscreen_tab_id && std::ranges::find(ids, *l.fullscreen_tab_id) != ids.end()) {
        return {Pane{*l.fullscreen_tab_id, 0, 0, at_least_one(window.width), at_least_one(window.height)}};
    }
    const double x = l.origin_x;
    const double y = l.origin_y;
    const double width = at_least_one(window.width - l.origin_x - l.inset_right);
    const double height = at_least_one(window.height - l.origin_y - l.inset_bottom);
    std::vector<Pane> panes;
    if (ids.size() == 2 && l.split_orientation == 0) {
        // Only the first pane is rounded and the second takes what is left, so no stray pixel
        // appears between them. With a width of 1010, a ratio of 0.5 and a gap of 10, say, the
        // first is 500 wide and the second starts 510 further right, also 500 wide.
        double first = at_least_one(std::round((width - kSplitGap) * l.split_ratio));
        panes.push_back({ids[0], x, y, first, height});
        panes.push_back({ids[1], x + first + kSplitGap, y, at_least_one(width - first - kSplitGap), height});
    } else if (ids.size() == 2 && l.split_orientation != 2) {
        double first = at_least_one(std::round((height - kSplitGap) * l.split_ratio));
        panes.push_back({ids[0], x, y, width, first});
        panes.push_back({ids[1], x, y + first + kSplitGap, width, at_least_one(height - first - kSplitGap)});
    } else {
        // Reached for any count other than two, and for two tabs with orientation 2: each tab gets
        // the whole area, one over the other.
        for (const auto& id : ids) panes.push_back({id, x, y, width, height});
    }
    return panes;
}

// Converting a double outside the int32 range is undefined, so NaN becomes 0 and large values stop
// at the limits before the cast. Halves round away from zero: 101 at scale 1.5 is 151.5 and gives
// 152.
std::int32_t to_physical(double logical, double scale) {
    double v = std::round(logical * scale);
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (v <= lo) return std::numeric_limits<std::int32_t>::min();
    if (v >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::vector<TabPlacement> compute_placements(const ContentLayout& l, platform::LogicalSize window, double scale) {
    std::vector<TabPlacement> out;
    if (!window.usable()) return out;
    // The same test as in content_panes, and the two must agree: a fullscreen page covers the
    // window and gets no holes.
    const bool fullscreen = l.fullscreen_tab_id && std::ranges::find(l.visible_tab_ids, *l.fullscreen_tab_id) !=
                                                       l.visible_tab_ids.end();
    for (const Pane& pane : content_panes(l, window)) {
        platform::ContentPlacement p{to_physical(pane.x, scale), to_physical(pane.y, scale),
                                     to_physical(pane.width, scale), to_physical(pane.height, scale), {}};
        if (!fullscreen) {
            // Holes are worked out in logical units, like the pane, and scaled only afterwards.
            for (const auto& h : pane_clip_holes(l.clip_rects, pane.x, pane.y, pane.width, pane.height)) {
                p.holes.push_back({to_physical(h.x, scale), to_physical(h.y, scale), to_physical(h.width, scale),
                                   to_physical(h.height, scale), to_physical(h.radius, scale)});
            }
        }
        out.push_back({pane.tab_id, std::move(p)});
    }
    return out;
}

// A bad rectangle is refused at once, on the caller's thread. Success means only that the step was
// queued; what fails later on the window thread is logged.
Result<void> WebviewManager::set_content_bounds(const state::ContentRect& r) {
    if (!acceptable_content_bounds(r)) return std::unexpected(AppError::invalid("Invalid content area"));
    return post_layout_step([r](WebviewManager& m, platform::Window& w) { m.apply_content_bounds(w, r); });
}

Result<void> WebviewManager::set_content_clip(std::vector<state::ContentRect> rects) {
    return post_layout_step([kept = usable_clip_rects(std::move(rects))](WebviewManager& m, platform::Window& w) {
        m.apply_content_clip(w, kept);
    });
}

Result<void> WebviewManager::post_layout_step(std::function<void(WebviewManager&, platform::Window&)> step) {
    // The weak reference keeps a queued step from prolonging the manager's life. Once locked, the
    // manager stays alive until the step has run.
    bool posted = platform_->window_thread().post([weak = weak_from_this(), step = std::move(step)] {
        auto self = weak.lock();
        if (!self) return;
        platform::Window* window = self->platform_->window("main");
        if (!window) {
            manager_log().warn("layout: {}", AppError::not_found("Window").display());
            return;
        }
        step(*self, *window);
    });
    if (!posted) return std::unexpected(AppError(FrameworkError{platform::kLoopGone}));
    return {};
}

void WebviewManager::apply_content_bounds(platform::Window& window, const state::ContentRect& r) {
    auto size = window.logical_inner_size();
    // Insets cannot be derived without the window's size, so the previous layout stays as it was.
    if (!size) {
        manager_log().warn("layout: {}", size.error().display());
        return;
    }
    // Must come before the lay-out, which reads the recorded values back through layout().
    update_layout([&](ContentLayout& l) { record_content_bounds(l, r, *size); });
    if (auto laid = layout_on_window_thread(window); !laid) manager_log().warn("layout: {}", laid.error().display());
}

void WebviewManager::apply_content_clip(platform::Window& window, std::vector<state::ContentRect> rects) {
    update_layout([&](ContentLayout& l) { l.clip_rects = std::move(rects); });
    if (auto laid = layout_on_window_thread(window); !laid) manager_log().warn("layout: {}", laid.error().display());
}

Result<void> WebviewManager::layout_on_window_thread(platform::Window& window) {
    auto size = TRY(window.logical_inner_size());
    if (!size.usable()) return {};  // minimised: the webviews keep their places
    auto scale = TRY(window.scale_factor());
    for (auto& [tab_id, placement] : compute_placements(layout(), size, scale)) {
        platform::Webview* view = window.webview("tab-" + tab_id);
        // A visible tab id may have no webview in this window; it is skipped and the others are
        // still placed.
        if (!view) continue;
        // A page that cannot be moved keeps its old place; the others still move.
        if (auto moved = view->place(placement); !moved) {
            manager_log().warn("a page could not be moved: {}", moved.error().display());
        }
    }
    // Success even when single pages failed to move; errors come only from reading the window's
    // size or scale.
    return {};
}

// Unlike post_layout_step, this waits for the lay-out and hands its result, or a missing window,
// to the caller.
asio::awaitable<Result<void>> WebviewManager::layout_content_webviews() {
    auto pair = util::make_oneshot<Result<void>>();
    auto rx = std::move(pair.second);
    // The sender moves into the task, so a task destroyed unrun drops the reply as well.
    bool posted = platform_->window_thread().post([weak = weak_from_this(), tx = std::move(pair.first)]() mutable {
        auto self = weak.lock();
        if (!self) return;  // the dropped reply tells the caller
        platform::Window* window = self->platform_->window("main");
        if (!window) {
            std::move(tx).send(std::unexpected(AppError::not_found("Window")));
            return;
        }
        std::move(tx).send(self->layout_on_window_thread(*window));
    });
    if (!posted) co_return std::unexpected(AppError(FrameworkError{platform::kLoopGone}));
    auto r = co_await platform::detail::await_reply<void>(rx);
    co_return r;
}

void WebviewManager::focus_shell_webview() {
    platform::focus_webview_if_idle(platform::WebviewHandle(main_window(), "main"));
}

}  // namespace tarnix::webview_manager
