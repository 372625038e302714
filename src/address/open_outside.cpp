/*
 * Hands links and paths to the desktop launcher and turns a refusal or a launcher failure into an
 * error with text for the user. Links are parsed and limited by scheme before the launcher sees
 * them. For a file to be shown, its presence on disk decides between selecting it and opening its
 * parent folder.
 */
#include "address/open_outside.hpp"

#include <fmt/format.h>

#include "url/url.hpp"

namespace tarnix::address {

using platform::DesktopLauncher;

Result<void> open_external(std::string_view text, DesktopLauncher& launcher) {
    auto u = url::Url::parse(text);
    if (!u) return std::unexpected(AppError::invalid("Not a valid link."));
    const std::string_view s = u->scheme();
    if (s != "http" && s != "https" && s != "mailto") {
        return std::unexpected(AppError::invalid("Only web and mail links can be opened outside the browser."));
    }
    // The serialization, never the typed text, reaches the desktop.
    if (auto r = launcher.open_uri(u->href()); !r) {
        return std::unexpected(AppError::invalid(fmt::format("Could not open the link: {}", r.error())));
    }
    return {};
}

Result<void> show_in_folder(const std::filesystem::path& path, DesktopLauncher& launcher) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symbolic link still counts as
    // present and is shown.
    const auto status = std::filesystem::symlink_status(path, ec);
    std::expected<void, std::string> started;
    if (!ec && status.type() != std::filesystem::file_type::not_found) {
        started = launcher.show_item(path);
    } else {
        const std::filesystem::path parent = path.parent_path();
        std::error_code pec;
        // A bare name such as `a.txt` has an empty parent and is reported as a missing folder. So
        // is a parent whose lookup fails, because `exists` then returns false.
        if (parent.empty() || !std::filesystem::exists(parent, pec)) {
            return std::unexpected(AppError::invalid("The folder no longer exists."));
        }
        started = launcher.open_path(parent);
    }
    if (!started) return std::unexpected(AppError::invalid(fmt::format("Could not open the folder: {}", started.error())));
    return {};
}

Result<void> open_folder(const std::filesystem::path& path, DesktopLauncher& launcher) {
    if (auto r = launcher.open_path(path); !r) {
        return std::unexpected(AppError::invalid(fmt::format("Could not open the file: {}", r.error())));
    }
    return {};
}

}  // namespace tarnix::address
