// Content area.

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

// Both answer once the report is on its way to the window thread; the lay-out
// that follows never reaches the page.
Task set_content_bounds(Call c) {
    TARNIX_BRIDGE_READ(rect, arg_content_rect(c.args, 0));
    if (auto posted = c.host.set_content_bounds(*rect); !posted) co_return std::unexpected(posted.error());
    co_return Json(nullptr);
}

// Null or absent clears the holes, an array is a list of ContentRect, any other
// value is one ContentRect.
Task set_content_clip(Call c) {
    TARNIX_BRIDGE_READ(holes, arg_content_rects(c.args, 0));
    if (auto posted = c.host.set_content_clip(std::move(*holes)); !posted) co_return std::unexpected(posted.error());
    co_return Json(nullptr);
}

Task focus_shell(Call c) {
    c.host.focus_shell();
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
