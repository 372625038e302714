#pragma once
// Rectangle arithmetic for cutting holes out of a drawn view.

#include <vector>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// `area` without `holes`, as non-overlapping rectangles (at most four more per hole).
// Empty holes and holes outside the area change nothing.
std::vector<Rect> subtract_rects(const Rect& area, const std::vector<Rect>& holes);

}  // namespace tarnix::platform::gtk
