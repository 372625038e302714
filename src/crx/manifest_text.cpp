/*
 * Reads a file whole, giving its bytes only if they are valid UTF-8, and separately strips leading
 * byte-order marks.
 */
#include "crx/manifest_text.hpp"

#include <utility>

#include "url/percent_encode.hpp"

#include "util/file_read.hpp"

namespace tarnix::crx {

std::optional<std::string> read_manifest_text(const std::filesystem::path& path) {
    auto text = util::read_file(path);
    if (!text || !url::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// The result points into `text`, whose storage must outlive it.
std::string_view without_byte_order_marks(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    return text;
}

}  // namespace tarnix::crx
