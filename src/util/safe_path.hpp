#pragma once
// Names from outside (workspace ids, and later entry and file names) that become one
// folder or file name under a folder of ours.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnix::util {

// One path component that stays inside its parent: not empty, not "." or "..", no
// "/" or NUL, at most 255 bytes (the longest name Linux file systems take).
bool is_safe_path_component(std::string_view name);

// `parent / name` when `name` is such a component; none otherwise.
std::optional<std::filesystem::path> child_path(const std::filesystem::path& parent, std::string_view name);

}  // namespace tarnix::util
