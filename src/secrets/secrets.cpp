#include "secrets/secrets.hpp"

#include <fmt/format.h>

#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/try.hpp"

namespace tarnix::secrets {

std::string unreadable_text(const SecretName& name) {
    return fmt::format("The saved {} can't be read on this Linux account. Enter it again in {}.", name.what, name.where);
}

std::string protect_failed_prefix(const SecretName& name) {
    return fmt::format("Linux could not protect the {}: ", name.what);
}

Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction, const SecretName& name) {
    auto r = direction == Direction::Protect ? protection.protect(bytes) : protection.unprotect(bytes);
    if (!r) return std::unexpected(AppError::secret(protect_failed_prefix(name) + r.error().display()));
    return r;
}

Result<std::string> seal_secret(desktop::DataProtection& protection, std::string_view secret, const SecretName& name) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size());
    auto sealed = TRY(dpapi_transform(protection, bytes, Direction::Protect, name));
    return std::string(stored_prefix) + base64_encode(sealed);
}

Result<std::string> open_secret(desktop::DataProtection& protection, std::string_view stored, const SecretName& name) {
    auto unreadable = [&] { return std::unexpected(AppError::secret(unreadable_text(name))); };
    if (!stored.starts_with(stored_prefix)) return unreadable();
    auto sealed = base64_decode(stored.substr(stored_prefix.size()));
    if (!sealed) return unreadable();
    auto plain = dpapi_transform(protection, *sealed, Direction::Unprotect, name);
    if (!plain || !url::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()))) return unreadable();
    return std::string(plain->begin(), plain->end());
}

}  // namespace tarnix::secrets
