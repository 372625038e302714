#pragma once
// The per-application data directory: $XDG_DATA_HOME/com.tarnix.browser, or
// ~/.local/share/com.tarnix.browser when that variable is unset or not absolute.

#include <filesystem>

#include "util/app_error.hpp"

namespace tarnix::config {

// Framework error when neither an absolute XDG_DATA_HOME nor HOME is set.
[[nodiscard]] Result<std::filesystem::path> default_data_dir(const char* xdg_data_home, const char* home);
[[nodiscard]] Result<std::filesystem::path> default_data_dir();

}  // namespace tarnix::config
