#include "gtk/renderer_choice.hpp"

#include <string_view>

#include <glib.h>

#include "util/log.hpp"

namespace tarnix::platform::gtk {

bool gl_is_software(const std::filesystem::path& dri_folder) {
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::string_view(forced) != "0") return true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dri_folder, ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

void choose_renderer() {
    if (g_getenv("GSK_RENDERER") || !gl_is_software()) return;
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    log::get("tarnix_browser::platform").debug("no GPU: the windows draw with cairo");
}

}  // namespace tarnix::platform::gtk
