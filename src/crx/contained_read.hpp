#pragma once
// Reading a file of an extension's folder without leaving the folder: no component
// under it may be a symbolic link, the file must be a regular one, and its size is
// capped (a folder may come from anywhere, a cloned repository say).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnix::crx {

// The bytes of `folder / relative`; none when a component under `folder` is a link,
// the file is not a regular file, is larger than `max_bytes`, or cannot be read.
// `relative` holds no "..", no root and no empty parts (the callers contain it first).
std::optional<std::string> read_contained_file(const std::filesystem::path& folder,
                                               const std::filesystem::path& relative, std::size_t max_bytes);

}  // namespace tarnix::crx
