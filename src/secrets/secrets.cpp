#include "secrets/secrets.hpp"

#include <fmt/format.h>

#include <array>

namespace tarnix::secrets {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool valid_utf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint8_t c = s[i];
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        static constexpr std::uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
        if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    if (std::size_t rest = b.size() - i; rest == 1) {
        std::uint32_t v = b[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::expected<desktop::Bytes, std::string> base64_decode_explained(std::string_view t) {
    if (t.size() % 4 != 0) return std::unexpected("Invalid input length.");
    auto bad = [&](const char* what, std::size_t at) {
        return std::unexpected(fmt::format("{} {}, offset {}.", what, static_cast<unsigned char>(t[at]), at));
    };
    desktop::Bytes out;
    out.reserve(t.size() / 4 * 3);
    for (std::size_t i = 0; i < t.size(); i += 4) {
        bool last = i + 4 == t.size();
        int pad = 0;
        if (last && t[i + 3] == '=') pad = t[i + 2] == '=' ? 2 : 1;
        std::array<int, 4> v{};
        for (int k = 0; k < 4 - pad; ++k) {
            v[k] = sextet(t[i + k]);
            if (v[k] < 0) return bad("Invalid symbol", i + k);
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad == 2) {
            if ((v[1] & 0x0F) != 0) return bad("Invalid last symbol", i + 1);
        } else {
            out.push_back(static_cast<std::uint8_t>(n >> 8));
            if (pad == 1) {
                if ((v[2] & 0x03) != 0) return bad("Invalid last symbol", i + 2);
            } else {
                out.push_back(static_cast<std::uint8_t>(n));
            }
        }
    }
    return out;
}

std::optional<desktop::Bytes> base64_decode(std::string_view t) {
    auto decoded = base64_decode_explained(t);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

Result<desktop::Bytes> dpapi_transform(desktop::DataProtection& protection, std::span<const std::uint8_t> bytes,
                                        Direction direction) {
    auto r = direction == Direction::Protect ? protection.protect(bytes) : protection.unprotect(bytes);
    if (!r) return std::unexpected(AppError::secret(std::string(protect_failed_prefix) + r.error().display()));
    return r;
}

Result<std::string> protect_proxy_password(desktop::DataProtection& protection, std::string_view password) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    auto sealed = dpapi_transform(protection, bytes, Direction::Protect);
    if (!sealed) return std::unexpected(sealed.error());
    return std::string(stored_prefix) + base64_encode(*sealed);
}

Result<std::string> unprotect_proxy_password(desktop::DataProtection& protection, std::string_view stored) {
    auto unreadable = [] { return std::unexpected(AppError::secret(std::string(unreadable_text))); };
    if (!stored.starts_with(stored_prefix)) return unreadable();
    auto sealed = base64_decode(stored.substr(stored_prefix.size()));
    if (!sealed) return unreadable();
    auto plain = dpapi_transform(protection, *sealed, Direction::Unprotect);
    if (!plain || !valid_utf8(*plain)) return unreadable();
    return std::string(plain->begin(), plain->end());
}

}  // namespace tarnix::secrets
