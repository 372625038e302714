#pragma once
// Small pure helpers shared by the extension code and the page-event pump.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnix::state {

// Two letters "a".."p" per byte, high half first: {0x00, 0x1f, 0xff} -> "aabppp".
std::string encode_extension_id(std::span<const std::uint8_t> bytes);
// Two lower-case hexadecimal digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
// Keeps ASCII letters, digits and "."; every other character becomes one "_".
std::string sanitize_identifier(std::string_view text);

// The first entry that is an object whose `storeId` (or `path`) is a string equal,
// byte for byte, to the given text.
std::optional<nlohmann::json> find_extension_by_store_id(std::vector<nlohmann::json> list, std::string_view store_id);
std::optional<nlohmann::json> find_extension_by_path(std::vector<nlohmann::json> list, std::string_view path);

}  // namespace tarnix::state
