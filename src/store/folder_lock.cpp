#include "store/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tarnix::store {

Result<std::shared_ptr<FolderLock>> FolderLock::take(const std::filesystem::path& database) {
    auto folder = database.parent_path().empty() ? std::filesystem::path(".") : database.parent_path();
    auto file = database;
    file += ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(AppError::db(
            fmt::format("the data folder {} cannot be written: {}", folder.string(), std::strerror(errno))));
    }
    // flock belongs to this open file: a second store in this process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::unexpected(AppError::db(fmt::format(
                "the data folder {} is in use by another Tarnix Browser process", folder.string())));
        return std::unexpected(AppError::db(
            fmt::format("the data folder {} cannot be locked: {}", folder.string(), std::strerror(error))));
    }
    return std::shared_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace tarnix::store
