#include "crx/manifest_text.hpp"

#include <utility>

#include <unicode/utf8.h>

#include "util/file_read.hpp"

namespace tarnix::crx {

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> read_manifest_text(const std::filesystem::path& path) {
    auto text = util::read_file(path);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::string_view without_byte_order_marks(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    return text;
}

}  // namespace tarnix::crx
