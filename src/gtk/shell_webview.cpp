/*
 * Gives the shell page's view the keyboard focus, on request or only when idle.
 */
#include "gtk/shell_webview.hpp"

#include "platform/ipc.hpp"

namespace tarnix::platform::gtk {

ShellWebview::ShellWebview(WebKitWebView* view, GtkWindow* window)
    : label_(kShellWebviewLabel), view_(view), window_(window) {}

Result<void> ShellWebview::focus() {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

Result<void> ShellWebview::focus_if_idle() {
    if (!gtk_window_is_active(window_)) return {};
    GtkWidget* focused = gtk_window_get_focus(window_);
    // Focus on the window itself counts as none; any other focused widget keeps it, so typing
    // there is not interrupted.
    if (focused == nullptr || focused == GTK_WIDGET(window_)) gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

}  // namespace tarnix::platform::gtk
