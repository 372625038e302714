#include "gtk/x11_position.hpp"

#include <gdk/x11/gdkx.h>
#include <X11/Xutil.h>

namespace tarnix::platform::gtk {

namespace {

struct X11Window {
    Display* display = nullptr;
    ::Window xid = 0;
};

std::optional<X11Window> x11_of(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(surface);
    return X11Window{gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface)};
}

}  // namespace

std::optional<Point> window_position(GtkWindow* window) {
    auto x = x11_of(window);
    if (!x) return std::nullopt;
    int left = 0;
    int top = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(x->display, x->xid, DefaultRootWindow(x->display), 0, 0, &left, &top, &child))
        return std::nullopt;
    return Point{left, top};
}

bool move_window(GtkWindow* window, Point to) {
    auto x = x11_of(window);
    if (!x) return false;
    // A window manager places a new window itself unless its hints ask for a position;
    // static gravity makes the point the window's own corner, not its frame's, so that
    // what is read back is what was asked.
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(x->display, x->xid, &hints, &supplied)) hints.flags = 0;
    hints.flags |= USPosition | PPosition | PWinGravity;
    hints.x = to.x;
    hints.y = to.y;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(x->display, x->xid, &hints);
    XMoveWindow(x->display, x->xid, to.x, to.y);
    XFlush(x->display);
    return true;
}

}  // namespace tarnix::platform::gtk
