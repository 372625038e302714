#pragma once
// What may leave the browser for the desktop, and the texts the user sees when it
// cannot; the platform's launcher does the handing over.

#include <filesystem>
#include <string_view>

#include "platform/desktop_launcher.hpp"
#include "util/app_error.hpp"

namespace tarnix::address {

// Web and mail links only: "Not a valid link." for text that does not parse,
// "Only web and mail links can be opened outside the browser." for other schemes.
[[nodiscard]] Result<void> open_external(std::string_view text, platform::DesktopLauncher& launcher);

// The file selected in its folder; its folder when the file is gone;
// "The folder no longer exists." when that is gone too. Blocking (the launcher's
// `show_item`): run it on the blocking pool.
[[nodiscard]] Result<void> show_in_folder(const std::filesystem::path& path, platform::DesktopLauncher& launcher);

// Opens the path with its associated program; its existence is not checked.
[[nodiscard]] Result<void> open_folder(const std::filesystem::path& path, platform::DesktopLauncher& launcher);

}  // namespace tarnix::address
