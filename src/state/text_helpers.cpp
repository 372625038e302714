#include "state/text_helpers.hpp"

namespace tarnix::state {

namespace {

std::optional<nlohmann::json> find_by_member(std::vector<nlohmann::json>& list, const char* member,
                                             std::string_view wanted) {
    for (auto& entry : list) {
        if (!entry.is_object()) continue;
        const auto it = entry.find(member);
        if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == wanted)
            return std::move(entry);
    }
    return std::nullopt;
}

// Length of the UTF-8 sequence at p; a byte that starts no valid sequence counts alone.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
    if (static_cast<std::size_t>(end - p) < n) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

std::string encode_extension_id(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        out += static_cast<char>('a' + (b >> 4));
        out += static_cast<char>('a' + (b & 0x0F));
    }
    return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string sanitize_identifier(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        out += keep ? static_cast<char>(c) : '_';
        p += sequence_length(p, end);
    }
    return out;
}

std::optional<nlohmann::json> find_extension_by_store_id(std::vector<nlohmann::json> list, std::string_view store_id) {
    return find_by_member(list, "storeId", store_id);
}

std::optional<nlohmann::json> find_extension_by_path(std::vector<nlohmann::json> list, std::string_view path) {
    return find_by_member(list, "path", path);
}

}  // namespace tarnix::state
