/*
 * Takes a fresh snapshot and publishes it to the application's own targets.
 */
#include "app/publication/state_publication.hpp"

namespace tarnix::app {

void publish_state(BrowserApp& app) {
    publish_state_snapshot(app.publish_targets(), snapshot_state(app));
}

}  // namespace tarnix::app
