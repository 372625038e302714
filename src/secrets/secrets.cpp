#include "secrets/secrets.hpp"

#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/try.hpp"

namespace tarnix::secrets {

Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction) {
    auto r = direction == Direction::Protect ? protection.protect(bytes) : protection.unprotect(bytes);
    if (!r) return std::unexpected(AppError::secret(std::string(protect_failed_prefix) + r.error().display()));
    return r;
}

Result<std::string> seal_secret(desktop::DataProtection& protection, std::string_view secret) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size());
    auto sealed = TRY(dpapi_transform(protection, bytes, Direction::Protect));
    return std::string(stored_prefix) + base64_encode(sealed);
}

Result<std::string> open_secret(desktop::DataProtection& protection, std::string_view stored) {
    auto unreadable = [] { return std::unexpected(AppError::secret(std::string(unreadable_text))); };
    if (!stored.starts_with(stored_prefix)) return unreadable();
    auto sealed = base64_decode(stored.substr(stored_prefix.size()));
    if (!sealed) return unreadable();
    auto plain = dpapi_transform(protection, *sealed, Direction::Unprotect);
    if (!plain || !url::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()))) return unreadable();
    return std::string(plain->begin(), plain->end());
}

}  // namespace tarnix::secrets
