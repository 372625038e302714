#pragma once
// The main window's one child widget: the shell view fills it, the content views of
// the tabs sit above it at their places, and each content view can have rectangular
// holes through which the shell view shows and takes the pointer. Window thread only.

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

GtkWidget* stage_new();
// The view that fills the stage, beneath every content view.
void stage_set_shell(GtkWidget* stage, GtkWidget* shell_view);

// A tab's view: a WebKitWebView built with these construct-only objects that lets the
// pointer through its holes. `related` (may be null) is the view a pop-up belongs to.
GtkWidget* content_view_new(WebKitWebContext* context, WebKitNetworkSession* session,
                            WebKitUserContentManager* content, WebKitSettings* settings,
                            WebKitWebsitePolicies* policies, WebKitWebView* related);

// Adds a content view, hidden, above the shell; the stage holds a reference.
void stage_add_content(GtkWidget* stage, GtkWidget* view);
// Takes it out (and drops the stage's reference).
void stage_remove_content(GtkWidget* stage, GtkWidget* view);
// Places a content view, in logical pixels of the stage; the holes are relative to
// the view's top-left corner and replace the ones it had, in the same frame.
void stage_place_content(GtkWidget* stage, GtkWidget* view, const Rect& rect, const std::vector<Rect>& holes);

// A short notice near the top of a content view, drawn above every view and letting
// the pointer through. Where there is room it stands clear of the view's holes (the
// shell page's open menus and popovers). One at a time: a new one replaces the last.
// It goes after `ms` milliseconds, or with `stage_hide_notice`.
void stage_show_notice(GtkWidget* stage, GtkWidget* view, const std::string& text, unsigned ms);
// Hides the notice if it is shown over `view`.
void stage_hide_notice(GtkWidget* stage, GtkWidget* view);

}  // namespace tarnix::platform::gtk
