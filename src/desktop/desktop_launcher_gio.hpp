#pragma once
// The desktop's own launcher: GIO opens addresses, files and folders.

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_launcher.hpp"

namespace tarnix::desktop {

// GIO's default handlers; `show_item` asks org.freedesktop.FileManager1 over the
// session bus and, when no file manager answers, opens the item's folder instead.
// `own_variables`: environment variables this process set for itself and its web
// processes; the programs it opens start without them.
std::unique_ptr<platform::DesktopLauncher> make_gio_desktop_launcher(std::vector<std::string> own_variables = {});

}  // namespace tarnix::desktop
