#pragma once
// The copy of the settings that the webview side reads.

#include "app/browser_app.hpp"

namespace tarnix::app {

// Rebuilds every slot of the webview side's preferences from the settings.
void refresh_browser_prefs(BrowserApp& app);

}  // namespace tarnix::app
