#pragma once
// Reading an extension's JSON files as text: UTF-8 only, byte-order marks dropped.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::crx {

// The file's bytes when it can be read and is UTF-8.
std::optional<std::string> read_manifest_text(const std::filesystem::path& path);
// The text without any number of leading U+FEFF.
std::string_view without_byte_order_marks(std::string_view text);

}  // namespace tarnix::crx
