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
[[nodiscard]] Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction);

// Seals a proxy password or the AI key into its stored form.
[[nodiscard]] Result<std::string> seal_secret(desktop::DataProtection& protection, std::string_view secret);
// Every failed check gives Secret with unreadable_text.
[[nodiscard]] Result<std::string> open_secret(desktop::DataProtection& protection, std::string_view stored);

}  // namespace tarnix::secrets
