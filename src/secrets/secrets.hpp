#pragma once
// Stored form of proxy passwords and the AI key: "dpapi:" followed by the
// base64 of the bytes that the platform's data protection gives.

#include <span>
#include <string>
#include <string_view>

#include "desktop/data_protection.hpp"

namespace tarnix::secrets {

inline constexpr std::string_view stored_prefix = "dpapi:";
// The one error of every failed read of a stored secret.
inline constexpr std::string_view unreadable_text =
    "The saved proxy password can't be read on this Linux account. Enter it again in the profile settings.";
inline constexpr std::string_view protect_failed_prefix = "Linux could not protect the proxy password: ";

enum class Direction { Protect, Unprotect };

// The platform's protection in one direction; its failure is Secret with
// protect_failed_prefix and the platform's description.
Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction);

Result<std::string> protect_proxy_password(desktop::DataProtection& protection, std::string_view password);
// Every failed check gives Secret with unreadable_text.
Result<std::string> unprotect_proxy_password(desktop::DataProtection& protection, std::string_view stored);

// Standard base64 (RFC 4648) with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: canonical padding, nothing outside the alphabet, unused bits zero.
std::optional<desktop::Bytes> base64_decode(std::string_view text);
// The same, saying what is wrong: "Invalid input length.", "Invalid symbol {byte},
// offset {n}." or "Invalid last symbol {byte}, offset {n}.".
std::expected<desktop::Bytes, std::string> base64_decode_explained(std::string_view text);

}  // namespace tarnix::secrets
