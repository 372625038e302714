/*
 * Detects software GL and, through environment variables, turns GTK drawing away from it. A
 * variable that is already set, even to nothing, is left alone.
 */
#include "gtk/renderer_choice.hpp"

#include <string_view>

#include <glib.h>

#include "util/log.hpp"

namespace tarnix::platform::gtk {

bool gl_is_software(const std::filesystem::path& dri_folder) {
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    // An empty value or "0" does not force software; the folder decides then.
    if (forced && *forced && std::string_view(forced) != "0") return true;
    std::error_code ec;
    // A missing or unreadable folder sets `ec` and yields no entries, which counts as having no
    // GPU.
    for (const auto& entry : std::filesystem::directory_iterator(dri_folder, ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

bool choose_renderer() {
    if (g_getenv("GSK_RENDERER") || !gl_is_software()) return false;
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    log::get("tarnix_browser::platform").debug("no GPU: the windows draw with cairo");
    return true;
}

bool choose_web_process_gl(const std::filesystem::path& dri_folder) {
    if (g_getenv("GDK_DEBUG") || !gl_is_software(dri_folder)) return false;
    // GTK read its own GDK_DEBUG when it started, so this process keeps its GL.
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    log::get("tarnix_browser::platform").debug("no GPU: the web processes leave GDK's GL off");
    return true;
}

}  // namespace tarnix::platform::gtk
