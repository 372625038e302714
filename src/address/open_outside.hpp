#pragma once
// Handing links, folders and files to the desktop: the user's default programs
// through GIO, and the file manager's "show items" over D-Bus. Nothing here goes
// through a shell or waits for the program it starts.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/app_error.hpp"

namespace tarnix::address {

// What the desktop is asked to do; each answers the system's error text on failure.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // Opens a URI with the default handler of its scheme.
    virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
    // Opens a file or folder with its associated program.
    virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
    // Shows the item selected in its folder in the file manager.
    virtual std::expected<void, std::string> show_item(const std::filesystem::path& path) = 0;
};

// GIO's default handlers; `show_item` asks org.freedesktop.FileManager1 and,
// when no file manager answers, opens the item's folder instead.
DesktopLauncher& desktop_launcher();

// Web and mail links only: "Not a valid link." for text that does not parse,
// "Only web and mail links can be opened outside the browser." for other schemes.
Result<void> open_external(std::string_view text, DesktopLauncher& launcher = desktop_launcher());

// The file selected in its folder; its folder when the file is gone;
// "The folder no longer exists." when that is gone too.
Result<void> show_in_folder(const std::filesystem::path& path, DesktopLauncher& launcher = desktop_launcher());

// Opens the path with its associated program; its existence is not checked.
Result<void> open_folder(const std::filesystem::path& path, DesktopLauncher& launcher = desktop_launcher());

}  // namespace tarnix::address
