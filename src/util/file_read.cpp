/*
 * Loads a regular file into a string under a size cap. The path version opens the descriptor, lets
 * the descriptor version do the checks and the reading, and closes it on success and failure
 * alike.
 */
#include "util/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace tarnix::util {

namespace {

// Reads errno, so it must run right after the failing call, before anything else can overwrite it.
AppError system_error() { return AppError::io(std::error_code(errno, std::system_category())); }

AppError too_large(std::size_t max_bytes) { return AppError::invalid(fmt::format("larger than {} bytes", max_bytes)); }

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(system_error());
    auto bytes = read_open_file(fd, max_bytes);
    ::close(fd);
    return bytes;
}

// Reads from the descriptor's current position and leaves it at the end.
Result<std::string> read_open_file(int fd, std::size_t max_bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(system_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(AppError::invalid("not a regular file"));
    // Files of /proc tell no size: the read decides.
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return std::unexpected(too_large(max_bytes));
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        // The string never exceeds the cap, so the subtraction below cannot wrap: with a cap of 10
        // and 8 bytes held, a read of 3 exceeds the remaining 2 and fails.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(system_error());
        if (n == 0) break;
        // The file may grow while it is read.
        if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) return std::unexpected(too_large(max_bytes));
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace tarnix::util
