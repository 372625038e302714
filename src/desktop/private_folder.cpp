/*
 * Restricts folders and files to their owner, either one folder at creation or a whole existing
 * tree. The tree walk tightens the root first and then each entry as it is reached, so a folder is
 * opened up to its owner before the walk descends into it.
 */
#include "desktop/private_folder.hpp"

#include <sys/stat.h>

#include "util/log.hpp"

namespace tarnix::desktop {

namespace fs = std::filesystem;

namespace {

constexpr auto kLoose = fs::perms::group_all | fs::perms::others_all;

void tighten(const fs::path& path, fs::file_status status) {
    std::error_code ec;
    if (status.type() == fs::file_type::directory) {
        // Folders are set to exactly 0700, which may also add owner bits; files only lose bits, so
        // 0644 becomes 0600 and 0755 becomes 0700. Links and other types match neither branch.
        if (status.permissions() != fs::perms::owner_all) fs::permissions(path, fs::perms::owner_all, ec);
    } else if (status.type() == fs::file_type::regular) {
        if ((status.permissions() & kLoose) != fs::perms::none) fs::permissions(path, kLoose, fs::perm_options::remove, ec);
    }
    if (ec) log::get("tarnix_browser").warn("could not make {} private: {}", path.string(), ec.message());
}

}  // namespace

std::error_code make_private_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec) fs::permissions(dir, fs::perms::owner_all, ec);
    return ec;
}

void tighten_private_tree(const fs::path& dir) {
    std::error_code ec;
    tighten(dir, fs::symlink_status(dir, ec));
    if (ec) return;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code status_error;
        auto status = it->symlink_status(status_error);
        if (!status_error) tighten(it->path(), status);
    }
    if (ec) log::get("tarnix_browser").warn("could not look through {}: {}", dir.string(), ec.message());
}

}  // namespace tarnix::desktop
