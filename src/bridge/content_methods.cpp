// Content area.

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

// The content-layout commands are not in this build yet: these two read their
// rectangles and answer Unsupported.
Task set_content_bounds(Call c) {
    TARNIX_BRIDGE_READ(rect, arg_content_rect(c.args, 0));
    co_return not_built(c);
}

// Null or absent clears the holes, an array is a list of ContentRect, any other
// value is one ContentRect.
Task set_content_clip(Call c) {
    TARNIX_BRIDGE_READ(holes, arg_content_rects(c.args, 0));
    co_return not_built(c);
}

Task focus_shell(Call c) {
    c.host.focus_shell();
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
