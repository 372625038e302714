#pragma once
// The shell page's files, read from one folder; a request never leaves it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::e2e {

// The file a request target names inside `root`: the path part of the target,
// percent-decoded once, "/" meaning "/index.html". None for a target that is not
// an absolute path, that has an invalid escape, a NUL, a backslash, an empty,
// "." or ".." segment, or that resolves (through links too) outside `root`.
std::optional<std::filesystem::path> resolve_in(const std::filesystem::path& root, std::string_view target);

// The content type for a file name's extension.
std::string_view content_type_of(const std::filesystem::path& file);

// index.html with the shim script put first in its head.
std::string with_shim(std::string html, std::string_view shim_address);

}  // namespace tarnix::e2e
