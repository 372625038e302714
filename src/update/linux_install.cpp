/*
 * Unpacks a release into a hidden staging folder, renames it to its version name and then swings
 * the `current` link over to it. Nothing that `current` leads to is touched before that last
 * rename, so an install that stops earlier leaves the old version in use. Folders are synced after
 * they are filled or changed, so that the order on disk follows the order of the steps. Old
 * versions are cleared only after the switch, and the lookup of the install root relies on the
 * same folder layout.
 */
#include "update/linux_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <system_error>

#include <fmt/format.h>

#include "update/tarball.hpp"
#include "util/log.hpp"
#include "util/safe_path.hpp"

namespace tarnix::update {
namespace fs = std::filesystem;
namespace {

std::string io_text(const char* what, const std::error_code& ec) { return fmt::format("{}: {}", what, ec.message()); }

// Flushes a folder's own entries, which an fsync of the files inside it does not cover. This is
// best effort: a folder that cannot be opened is skipped and the install goes on.
void sync_path(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

[[nodiscard]] Outcome<void> write_file(const fs::path& path, const TarEntry& e) {
    // O_EXCL makes the open fail when the path exists, so an archive that lists the same file
    // twice ends in an error instead of overwriting the first copy. The process umask can still
    // narrow the mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, e.executable ? 0755 : 0644);
    if (fd < 0) return std::unexpected(io_text("the update could not be written", {errno, std::generic_category()}));
    std::string_view left = e.contents;
    // write may take fewer bytes than asked: of 10 bytes with 4 written, the last 6 go into the
    // next round. An interrupted call is simply repeated.
    while (!left.empty()) {
        ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Taken before close, which may set errno itself.
            std::error_code ec(errno, std::generic_category());
            ::close(fd);
            return std::unexpected(io_text("the update could not be written", ec));
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
    return {};
}

std::string random_suffix() {
    std::random_device rd;
    return fmt::format("{:08x}", rd());
}

[[nodiscard]] Outcome<void> step(const InstallOptions& o, InstallStep s) {
    return o.before_step ? o.before_step(s) : Outcome<void>{};
}

// After a switch: only the new version and the one that ran before it stay, and
// what interrupted installs left (staging folders, unswitched links) goes.
void remove_stale_versions(const fs::path& root, const fs::path& keep_new, const fs::path& keep_previous) {
    std::error_code ec;
    auto remove = [](const fs::path& p) {
        std::error_code failed;
        fs::remove_all(p, failed);
        if (failed)
            log::get("tarnix_browser::updates").warn("an old update folder could not be removed: {}: {}", p.string(),
                                                     failed.message());
    };
    // The staging folders lie in here too; their names match neither kept version, so they go with
    // the old ones. Only the last path component is compared, because keep_previous may be a
    // relative link target.
    for (fs::directory_iterator it(root / "versions", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p.filename() == keep_new.filename() || p.filename() == keep_previous.filename()) continue;
        remove(p);
    }
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".current-")) remove(it->path());
}

}  // namespace

std::optional<fs::path> find_install_root(const fs::path& executable) {
    std::error_code ec;
    // Resolves links first, so a program started through `current` is seen in its real version
    // folder.
    const fs::path exe = fs::canonical(executable, ec);
    if (ec) return std::nullopt;
    // Climbs until the parent is called "versions". From /opt/app/versions/1.2.0/bin/tarnix it
    // tries .../1.2.0/bin, whose parent does not match, then .../1.2.0, which gives the root
    // /opt/app. The loop ends at the file system's root.
    for (fs::path dir = exe.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        const fs::path versions = dir.parent_path();
        if (versions.filename() != "versions") continue;
        const fs::path root = versions.parent_path();
        if (!fs::is_symlink(root / "current", ec)) continue;
        // The link must lead to this very folder: a program still running from an older version
        // after a switch gets no root here. ec is read after the call that sets it.
        if (fs::canonical(root / "current", ec) == dir && !ec) return root;
    }
    return std::nullopt;
}

Outcome<void> install_tarball(const fs::path& root, std::string_view version_text,
                              std::span<const std::uint8_t> package, const InstallOptions& options) {
    // The text becomes a folder name and part of a link target, so it has to be a single path
    // component.
    if (!util::is_safe_path_component(version_text))
        return std::unexpected(fmt::format("the version {} cannot name a folder", version_text));
    auto entries = read_tarball(package);
    if (!entries) return std::unexpected(entries.error());

    std::error_code ec;
    const fs::path versions = root / "versions";
    const fs::path target = versions / std::string(version_text);
    // The running version is never replaced in place.
    if (fs::exists(root / "current", ec) && fs::equivalent(root / "current", target, ec))
        return std::unexpected(fmt::format("version {} is the one running", version_text));
    // Read before the switch, while the link still names the old version. On a first install there
    // is no link and the path stays empty, so the cleanup keeps only the new version.
    const fs::path previous = fs::read_symlink(root / "current", ec);
    fs::create_directories(versions, ec);
    if (ec) return std::unexpected(io_text("the versions folder could not be made", ec));

    // Staging lies inside `versions` so that the later rename stays on one file system. The random
    // suffix keeps it clear of leftovers from earlier attempts.
    const fs::path staging = versions / fmt::format(".incoming-{}-{}", version_text, random_suffix());
    const fs::path link = root / fmt::format(".current-{}", random_suffix());
    // Removes both temporary names whichever step failed; removing one that does not exist is no
    // error.
    auto fail = [&](std::string text) -> Outcome<void> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        fs::remove(link, ignored);
        return std::unexpected(std::move(text));
    };

    if (auto ok = step(options, InstallStep::Unpack); !ok) return fail(ok.error());
    fs::create_directory(staging, ec);
    if (ec) return fail(io_text("the update folder could not be made", ec));
    for (const TarEntry& e : *entries) {
        const fs::path path = staging / e.path;
        // Parents may come only from earlier entries of this archive: never a link.
        fs::create_directories(e.directory ? path : path.parent_path(), ec);
        if (ec) return fail(io_text("the update folder could not be made", ec));
        if (e.directory) continue;
        if (auto written = write_file(path, e); !written) return fail(written.error());
    }
    sync_path(staging);

    if (auto ok = step(options, InstallStep::Seal); !ok) return fail(ok.error());
    // A folder of this version left by an earlier attempt was never switched to.
    fs::remove_all(target, ec);
    // A folder cannot be renamed onto one that still has content, hence the removal just before.
    fs::rename(staging, target, ec);
    if (ec) return fail(io_text("the update folder could not be put in place", ec));
    sync_path(versions);

    if (auto ok = step(options, InstallStep::Link); !ok) return fail(ok.error());
    // The target is relative to the root, such as versions/1.4.0, so the link still holds when the
    // whole root is moved.
    fs::create_symlink(fs::path("versions") / std::string(version_text), link, ec);
    if (ec) return fail(io_text("the new version could not be linked", ec));

    if (auto ok = step(options, InstallStep::Switch); !ok) return fail(ok.error());
    // rename(2) replaces the old link in one step: `current` names one version or the other.
    fs::rename(link, root / "current", ec);
    if (ec) return fail(io_text("the new version could not be switched to", ec));
    sync_path(root);
    remove_stale_versions(root, target, previous);
    return {};
}

}  // namespace tarnix::update
