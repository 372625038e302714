/*
 * Opens a file by walking down from a folder one path component at a time, each relative to the
 * descriptor before it, because O_NOFOLLOW guards just the last component of a path.
 */
#include "crx/contained_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "util/file_read.hpp"

namespace tarnix::crx {

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> read_contained_file(const std::filesystem::path& folder,
                                               const std::filesystem::path& relative, std::size_t max_bytes) {
    std::vector<std::string> parts;
    for (const auto& p : relative) parts.push_back(p.string());
    if (parts.empty() || relative.is_absolute()) return std::nullopt;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return std::nullopt;
    // For "a/b/c.txt" this opens a and then b; the last part is left for the file open below.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return std::nullopt;
        Fd next(::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) return std::nullopt;
        // Now `next` holds the parent and closes it as the round ends, so one directory stays open
        // at any depth.
        std::swap(dir.fd, next.fd);
    }
    const std::string& name = parts.back();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // Non-blocking: a FIFO in the folder must not hold the reading thread.
    Fd file(::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return std::nullopt;
    auto bytes = util::read_open_file(file.fd, max_bytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace tarnix::crx
