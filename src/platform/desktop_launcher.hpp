#pragma once
// Handing links, folders and files to the desktop. The platform hands out its
// launcher; nothing here goes through a shell or waits for the program it starts.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace tarnix::platform {

// What the desktop is asked to do; each answers the system's error text on failure.
// Callable from any thread but the window thread: `show_item` may wait for the
// file manager (up to 3 s), so callers run it on the blocking pool.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // Opens a URI with the default handler of its scheme.
    [[nodiscard]] virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
    // Opens a file or folder with its associated program.
    [[nodiscard]] virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
    // Shows the item selected in its folder in the file manager. Blocking.
    [[nodiscard]] virtual std::expected<void, std::string> show_item(const std::filesystem::path& path) = 0;
};

}  // namespace tarnix::platform
