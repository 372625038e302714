// Process start-up.
#include <cstdlib>

#include "config/app_context.hpp"
#include "config/embedded_shell_assets.hpp"
#include "util/log.hpp"

int main() {
    tarnix::log::init_from_env();
    auto context = tarnix::config::build_app_context(tarnix::config::embedded_shell_assets());
    // The desktop window and the application object are not assembled yet.
    tarnix::log::get("tarnix_browser")
        .error("{} could not start: the desktop window is not available in this build yet", context.product_name);
    return EXIT_FAILURE;
}
