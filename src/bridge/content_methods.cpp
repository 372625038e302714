// Content area.

#include "bridge/methods.hpp"

#include "util/try.hpp"

namespace tarnix::bridge::methods {

// Both answer once the report is on its way to the window thread; the lay-out
// that follows never reaches the page.
Task set_content_bounds(Call c) {
    auto rect = CO_TRY(arg_content_rect(c.args, 0));
    CO_TRY(c.host.set_content_bounds(rect));
    co_return Json(nullptr);
}

// Null or absent clears the holes, an array is a list of ContentRect, any other
// value is one ContentRect.
Task set_content_clip(Call c) {
    auto holes = CO_TRY(arg_content_rects(c.args, 0));
    CO_TRY(c.host.set_content_clip(std::move(holes)));
    co_return Json(nullptr);
}

Task focus_shell(Call c) {
    c.host.focus_shell();
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
