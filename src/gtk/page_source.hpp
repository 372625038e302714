#pragma once
// "view-source:" on WebKitGTK, which has no source display of its own: the page's
// main resource as another tab of the same workspace holds it, served as plain text.
// Nothing is fetched again and nothing of the page runs. Window thread only.

#include <webkit/webkit.h>

namespace tarnix::platform::gtk {

// Registers the scheme on a workspace's context; only top-level loads show it.
void register_page_source_scheme(WebKitWebContext* context);

}  // namespace tarnix::platform::gtk
