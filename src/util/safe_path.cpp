/*
 * Joins a name to a folder only once it passes as one plain component.
 */
#include "util/safe_path.hpp"

namespace tarnix::util {

bool is_safe_path_component(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    // The explicit length 2 keeps the NUL in the searched set.
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<std::filesystem::path> child_path(const std::filesystem::path& parent, std::string_view name) {
    if (!is_safe_path_component(name)) return std::nullopt;
    return parent / std::filesystem::path(name);
}

}  // namespace tarnix::util
