/*
 * Cuts holes out of a rectangle one at a time, feeding the pieces left by one hole into the next.
 */
#include "gtk/rect_split.hpp"

#include <algorithm>

namespace tarnix::platform::gtk {

namespace {

// Written as a negation so that a NaN size counts as empty too.
bool empty(const Rect& r) { return !(r.width > 0) || !(r.height > 0); }

// `r` without `h`: the strips above and below the hole, then left and right of it.
void subtract_one(const Rect& r, const Rect& h, std::vector<Rect>& out) {
    double left = std::max(r.x, h.x), right = std::min(r.x + r.width, h.x + h.width);
    double top = std::max(r.y, h.y), bottom = std::min(r.y + r.height, h.y + h.height);
    if (!(left < right) || !(top < bottom)) {
        out.push_back(r);
        return;
    }
    auto keep = [&](Rect piece) {
        if (!empty(piece)) out.push_back(piece);
    };
    // A 100x100 area at 0,0 with a 40x50 hole at 20,30 leaves 100x30 above, 100x20 below, 20x50
    // left and 40x50 right. Pieces without area are dropped.
    keep({r.x, r.y, r.width, top - r.y});
    keep({r.x, bottom, r.width, r.y + r.height - bottom});
    keep({r.x, top, left - r.x, bottom - top});
    keep({right, top, r.x + r.width - right, bottom - top});
}

}  // namespace

std::vector<Rect> subtract_rects(const Rect& area, const std::vector<Rect>& holes) {
    std::vector<Rect> pieces;
    if (empty(area)) return pieces;
    pieces.push_back(area);
    for (const Rect& h : holes) {
        if (empty(h)) continue;
        std::vector<Rect> next;
        for (const Rect& p : pieces) subtract_one(p, h, next);
        pieces = std::move(next);
    }
    return pieces;
}

}  // namespace tarnix::platform::gtk
