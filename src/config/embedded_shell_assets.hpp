#pragma once
// The table generated from shell/dist when the program is built. Only the browser
// and the desktop tests link it (target tarnix_shell_assets).

#include "config/shell_assets.hpp"

namespace tarnix::config {

const ShellAssetTable& embedded_shell_assets();

}  // namespace tarnix::config
