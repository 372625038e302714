/*
 * Maps request targets to files under a root folder and prepares what is sent for them. A target
 * is checked twice: first as text, segment by segment after decoding, then on disk, where links
 * are followed and the result must still lie under the root. The content type depends on the
 * extension alone, and the shim is inserted by plain text search, without parsing the HTML.
 */
#include "static_files.hpp"

#include <system_error>

namespace tarnix::e2e {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': "%4" at the end is refused, while in "a%41" i is 1
        // and 3 is still below the size 4.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a '/'. Decoded output is not scanned again, so "%252e"
        // becomes "%2e" and not ".".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Compares whole path components, so "/srv/app2" is not within "/srv/app". The root itself does
// not count as within, because a component must be left over.
bool within(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto r = root.begin(), f = file.begin();
    for (; r != root.end(); ++r, ++f) {
        if (f == file.end() || *r != *f) return false;
    }
    return f != file.end();
}

}  // namespace

std::optional<std::filesystem::path> resolve_in(const std::filesystem::path& root, std::string_view target) {
    // Cut before decoding, so an escaped "%3F" remains part of the file name.
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/') return std::nullopt;
    auto decoded = percent_decode(target);
    if (!decoded) return std::nullopt;
    std::string path = *decoded == "/" ? std::string("/index.html") : std::move(*decoded);

    std::filesystem::path relative;
    std::string_view rest = std::string_view(path).substr(1);
    while (true) {
        auto slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        // Runs on decoded text, so "%2e%2e" is caught as ".." and "%2F" separates segments. A
        // trailing slash leaves an empty last segment and is refused. The explicit length 2 keeps
        // the NUL in the search set.
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
            return std::nullopt;
        relative /= std::string(segment);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }

    std::error_code ec;
    auto base = std::filesystem::canonical(root, ec);
    if (ec) return std::nullopt;
    // Accepts a path whose last parts do not exist, so a returned path is no proof that the file
    // is there. The root itself must exist.
    auto file = std::filesystem::weakly_canonical(base / relative, ec);
    if (ec || !within(base, file)) return std::nullopt;
    return file;
}

std::string_view content_type_of(const std::filesystem::path& file) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
        {".png", "image/png"},                 {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
        {".map", "application/json"},
    };
    // The comparison is case-sensitive: ".HTML" falls through to the default type.
    const std::string ext = file.extension().string();
    for (auto& [e, type] : types) {
        if (ext == e) return type;
    }
    return "application/octet-stream";
}

std::string with_shim(std::string html, std::string_view shim_address) {
    const std::string tag = "\n    <script src=\"" + std::string(shim_address) + "\"></script>";
    // Only the exact text "<head>" matches; with none found, the tag goes before the whole
    // document. The 6 below is the length of that text.
    auto head = html.find("<head>");
    if (head == std::string::npos) return tag + html;
    html.insert(head + 6, tag);
    return html;
}

}  // namespace tarnix::e2e
