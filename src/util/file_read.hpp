#pragma once
// Reading a whole file: opened close-on-exec (a process started meanwhile gets no
// copy of it) and without blocking (a FIFO put in its place does not hold the
// thread); only a regular file, and never more than the caller's cap.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/app_error.hpp"

namespace tarnix::util {

inline constexpr std::size_t kNoReadCap = SIZE_MAX;

// The bytes of `path`. The system's error when it cannot be opened or read (a missing
// file is `std::errc::no_such_file_or_directory`); Invalid when it is not a regular
// file or holds more than `max_bytes`.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = kNoReadCap);

// The same for a file the caller opened (and closes).
Result<std::string> read_open_file(int fd, std::size_t max_bytes = kNoReadCap);

}  // namespace tarnix::util
