/*
 * Works out the data directory's path from two environment values without creating it; the
 * overload without parameters supplies the process's own environment.
 */
#include "config/data_dir.hpp"

#include <cstdlib>

#include "config/app_context.hpp"

namespace tarnix::config {

Result<std::filesystem::path> default_data_dir(const char* xdg_data_home, const char* home) {
    std::filesystem::path base;
    // An empty value makes an empty path, which is not absolute, so it falls through to HOME.
    if (xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute()) {
        base = xdg_data_home;
    } else if (home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::unexpected(AppError(FrameworkError{"the data directory cannot be determined: HOME is not set"}));
    }
    return base / std::string(identifier);
}

Result<std::filesystem::path> default_data_dir() {
    return default_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace tarnix::config
