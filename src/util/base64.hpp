#pragma once
// Standard base64 (RFC 4648) with padding, read strictly.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: canonical padding, nothing outside the alphabet, unused bits zero.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
// The same, saying what is wrong: "Invalid input length.", "Invalid symbol {byte},
// offset {n}." or "Invalid last symbol {byte}, offset {n}.".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode_explained(std::string_view text);

}  // namespace tarnix
