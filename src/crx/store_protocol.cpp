/*
 * Builds the query URLs for the store's update service, reads its answer, and decides which
 * versions are newer and which links belong to the store. The functions work on the strings passed
 * in and keep no state. The answer is not run through an XML parser: it is cut into pieces at each
 * `<app ` and attributes are found by text search within a piece. A piece that lacks something
 * required is dropped without failing the rest.
 */
#include "crx/store_protocol.hpp"

#include <algorithm>
#include <charconv>

#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace tarnix::crx {
namespace {

std::string endpoint() { return "https://" + std::string(store_update_host) + std::string(store_update_path); }

// The code point that ends just before byte `at`.
char32_t code_point_before(std::string_view text, std::size_t at) {
    char32_t last = 0;
    // Whole code points are decoded because a space such as U+3000 takes several bytes and cannot
    // be told from its last byte alone. With nothing before `at`, the result is 0.
    for_each_code_point(text.substr(0, at), [&](char32_t c, std::size_t, std::size_t) {
        last = c;
        return true;
    });
    return last;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string replace_amp(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
        // A single pass that never rescans its output, so "&amp;amp;" becomes "&amp;". Other
        // entities stay as written.
        if (v.substr(i).starts_with("&amp;")) {
            out += '&';
            i += 5;
        } else {
            out += v[i++];
        }
    }
    return out;
}

// The whole piece must be a decimal number that fits 64 bits; "", "1a" and "-3" all count as 0.
// One leading plus is removed by hand because `from_chars` does not accept it.
std::uint64_t version_piece(std::string_view piece) {
    piece = trim_white_space(piece);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
    return v;
}

// Splits at each dot and keeps empty pieces as 0: "1..2" gives 1, 0, 2. Even an empty text gives
// one number.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        out.push_back(version_piece(text.substr(start, dot == std::string_view::npos ? dot : dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace

bool is_store_id(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

std::string store_update_url(const std::vector<std::pair<std::string, std::string>>& installed) {
    std::string url = endpoint() + "?response=updatecheck&acceptformat=crx3&prodversion=" +
                      std::string(store_product_version);
    for (const auto& [id, version] : installed) {
        url += "&x=";
        // The inner list is encoded as a whole, so its own `=` and `&` become %3D and %26 and each
        // extension stays one `x` parameter. "id=abc&v=1.0&uc" is sent as
        // "id%3Dabc%26v%3D1.0%26uc".
        url::form_urlencode_bytes_append(url, "id=" + id + "&v=" + version + "&uc");
    }
    return url;
}

// The id is inserted without encoding, so callers must pass one that `is_store_id` accepts, as
// `store_id_from_link` ensures.
std::string store_redirect_url(std::string_view store_id) {
    return endpoint() + "?response=redirect&prodversion=" + std::string(store_product_version) +
           "&acceptformat=crx3&x=id%3D" + std::string(store_id) + "%26installsource%3Dondemand%26uc";
}

std::optional<std::string> xml_attribute(std::string_view text, std::string_view name) {
    const std::string pattern = std::string(name) + "=\"";
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(pattern, from);
        if (at == std::string_view::npos) return std::nullopt;
        // White space must precede the name, or it could be the tail of a longer one: a search for
        // `version` in `prodversion="2" version="3"` passes over the first and gives 3. Position 0
        // counts too, as callers pass text cut just behind a tag name.
        if (at == 0 || is_unicode_white_space(code_point_before(text, at))) {
            const std::size_t start = at + pattern.size();
            const std::size_t end = text.find('"', start);
            if (end == std::string_view::npos) return std::nullopt;
            return replace_amp(text.substr(start, end - start));
        }
        from = at + pattern.size();
    }
}

std::vector<StoreUpdate> parse_update_response(std::string_view answer) {
    std::vector<StoreUpdate> out;
    constexpr std::string_view open = "<app ";
    std::size_t at = answer.find(open);
    while (at != std::string_view::npos) {
        const std::size_t start = at + open.size();
        const std::size_t next = answer.find(open, start);
        std::string_view element = answer.substr(start, next == std::string_view::npos ? next : next - start);
        // Moved on before the checks below, so that each `continue` goes to the next element
        // instead of repeating this one.
        at = next;
        if (auto close = element.find("</app>"); close != std::string_view::npos) element = element.substr(0, close);

        auto appid = xml_attribute(element, "appid");
        if (!appid) continue;
        constexpr std::string_view check = "<updatecheck";
        std::size_t u = element.find(check);
        if (u == std::string_view::npos) continue;
        std::string_view tag = element.substr(u + check.size());
        // Narrows the text to the first `<updatecheck` tag, so attributes of later tags are not
        // mistaken for its own.
        if (auto again = tag.find(check); again != std::string_view::npos) tag = tag.substr(0, again);
        if (auto gt = tag.find('>'); gt != std::string_view::npos) tag = tag.substr(0, gt);

        auto status = xml_attribute(tag, "status");
        if (!status || *status != "ok") continue;
        auto version = xml_attribute(tag, "version");
        auto codebase = xml_attribute(tag, "codebase");
        if (!version || !codebase) continue;
        // Only the digest may be absent; it is passed on as an empty optional.
        out.push_back({std::move(*appid), std::move(*version), std::move(*codebase), xml_attribute(tag, "hash_sha256")});
    }
    return out;
}

// Compares numbers, not text: "1.10" is newer than "1.9" because 10 is greater than 9. The shorter
// version is padded with zeros, so "1.2" and "1.2.0" are equal and neither is newer.
bool version_is_newer(std::string_view candidate, std::string_view installed) {
    auto a = version_numbers(candidate);
    auto b = version_numbers(installed);
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return false;
}

bool is_store_download_url(std::string_view text) {
    auto parsed = url::Url::parse(text);
    if (!parsed || parsed->scheme() != "https" || !parsed->has_host()) return false;
    // The parsed host must match exactly, so a store name that appears elsewhere in the URL, or as
    // part of a longer host, does not count.
    if (parsed->host() == store_update_host) return parsed->path().starts_with(store_update_path);
    if (parsed->host() == store_package_host) return parsed->path().starts_with("/crx/");
    return false;
}

std::optional<std::string> store_id_from_link(std::string_view text) {
    auto parsed = url::Url::parse(text);
    if (!parsed) return std::nullopt;
    auto query = parsed->query();
    if (!query) return std::nullopt;
    // The id sits under two layers of form encoding: the value of `x` decodes to "id=...&uc",
    // which is then parsed again. The first `x` and the first `id` in it decide, and a malformed
    // id ends the search.
    for (const auto& [name, value] : url::parse_form_urlencoded(*query)) {
        if (name != "x") continue;
        for (const auto& [inner_name, inner_value] : url::parse_form_urlencoded(value)) {
            if (inner_name != "id") continue;
            if (!is_store_id(inner_value)) return std::nullopt;
            return inner_value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarnix::crx
