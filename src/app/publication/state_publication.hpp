#pragma once
// `publish_state` on the application object.

#include "app/browser_app.hpp"

namespace tarnix::app {

// Snapshot under the state lock, then the page policy, "tb:state" and the
// autosave wake-up. Call it with the state lock released. Never fails.
void publish_state(BrowserApp& app);

}  // namespace tarnix::app
