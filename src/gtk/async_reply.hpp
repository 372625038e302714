#pragma once
// Engine calls that answer later: each answer reaches `done` on the window thread,
// unless `cancel` was cancelled first (the tab closed), which drops `done`.

#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// On a later turn of the loop.
void answer_later(GCancellable* cancel, Done<std::string> done, Result<std::string> answer);
// The script's result as JSON text ("null" for undefined).
void evaluate_to_json(WebKitWebView* view, const std::string& script, GCancellable* cancel, Done<std::string> done);
// The visible part of the page as {"data": base64 of a PNG or JPEG image}.
void request_snapshot(WebKitWebView* view, GCancellable* cancel, bool jpeg, int quality, Done<std::string> done);
// Every kind of website data the session keeps.
void clear_website_data(WebKitNetworkSession* session, GCancellable* cancel, Done<void> done);

// The toolkit's print dialog for the page, modal to `window`; it opens on a later turn.
void show_print_dialog(WebKitWebView* view, GtkWindow* window);
// A save dialog, then the page saved as a single MHTML file.
void show_save_dialog(WebKitWebView* view, GtkWindow* window);

}  // namespace tarnix::platform::gtk
