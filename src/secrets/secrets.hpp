#pragma once
// Stored form of proxy passwords and the AI key: "dpapi:" followed by the
// base64 of the bytes that the platform's data protection gives.

#include <span>
#include <string>
#include <string_view>

#include "desktop/data_protection.hpp"

namespace tarnix::secrets {

inline constexpr std::string_view stored_prefix = "dpapi:";

// Which secret it is, for the texts of its failures: what it is, and where the
// user enters it again.
struct SecretName {
    std::string_view what;
    std::string_view where;
};
inline constexpr SecretName proxy_password{"proxy password", "the profile settings"};
inline constexpr SecretName ai_key{"AI key", "the AI Provider settings"};

// The one error of every failed read of a stored secret.
std::string unreadable_text(const SecretName& name);
std::string protect_failed_prefix(const SecretName& name);

enum class Direction { Protect, Unprotect };

// The platform's protection in one direction; its failure is Secret with
// protect_failed_prefix and the platform's description.
[[nodiscard]] Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction, const SecretName& name);

// Seals a proxy password or the AI key into its stored form.
[[nodiscard]] Result<std::string> seal_secret(desktop::DataProtection& protection, std::string_view secret,
                                              const SecretName& name);
// Every failed check gives Secret with unreadable_text.
[[nodiscard]] Result<std::string> open_secret(desktop::DataProtection& protection, std::string_view stored,
                                              const SecretName& name);

}  // namespace tarnix::secrets
