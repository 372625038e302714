#include "crx/manifest_text.hpp"

#include <fstream>
#include <sstream>

#include "url/percent_encode.hpp"

namespace tarnix::crx {

std::optional<std::string> read_manifest_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = std::move(s).str();
    if (!url::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::string_view without_byte_order_marks(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    return text;
}

}  // namespace tarnix::crx
