#pragma once
// A window's position on the desktop, which GTK 4 neither reads nor sets: possible
// through Xlib on X11; elsewhere (Wayland) there is none.

#include <optional>

#include <gtk/gtk.h>

namespace tarnix::platform::gtk {

struct Point {
    int x = 0;
    int y = 0;
};

// The top-left corner of the realized window in desktop pixels; none off X11.
std::optional<Point> window_position(GtkWindow* window);
// Moves the realized window; false off X11.
bool move_window(GtkWindow* window, Point to);

}  // namespace tarnix::platform::gtk
