#pragma once
// Reading a release tarball (tar, plain or gzip-compressed): regular files and
// folders only, every path contained in the folder it is unpacked into, sizes capped.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "update/release.hpp"

namespace tarnix::update {

inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 31;  // 2 GiB
inline constexpr std::size_t kMaxEntries = 100000;

struct TarEntry {
    std::string path;  // relative, "/"-separated, no "." or ".." parts
    bool directory = false;
    bool executable = false;
    std::string contents;
};

// The entries in archive order; any entry that is not a plain file or folder, or whose
// path is absolute or climbs out, refuses the whole package.
[[nodiscard]] Outcome<std::vector<TarEntry>> read_tarball(std::span<const std::uint8_t> package);

}  // namespace tarnix::update
