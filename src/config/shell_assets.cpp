/*
 * Serves the shell page's files from a table of Brotli-compressed assets held in memory. A request
 * path is normalised, matched against the table with a few fallbacks, decompressed afresh on each
 * request and given a MIME type by its extension. HTML pages also get a content policy that joins
 * the caller's base policy with the script hashes from the table.
 */
#include "config/shell_assets.hpp"

#include <algorithm>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "url/percent_encode.hpp"

namespace tarnix::config {

namespace {

std::string_view mime_type_of(std::string_view path) {
    auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".json")) return "application/json";
    if (ends(".woff2")) return "font/woff2";
    return "application/octet-stream";
}

// Allows the shell's own origin plus two sets of hashes, those shared by the whole table and those
// of this page's inline scripts. With an empty base policy the script-src part stands alone,
// without a leading separator.
std::string page_policy(const ShellAssetTable& table, const ShellAsset& page, std::string_view csp) {
    std::string script_src = "script-src 'self'";
    for (auto hash : table.script_hashes) fmt::format_to(std::back_inserter(script_src), " {}", hash);
    for (auto hash : page.inline_script_hashes) fmt::format_to(std::back_inserter(script_src), " {}", hash);
    if (csp.empty()) return script_src;
    return fmt::format("{}; {}", csp, script_src);
}

}  // namespace

const ShellAsset* find_shell_asset(const ShellAssetTable& table, std::string_view path) {
    // The binary search relies on the table being sorted by path in ascending byte order; an entry
    // out of place could be missed. It yields the first path not less than the wanted one, so
    // equality is still tested below.
    auto it = std::lower_bound(table.assets.begin(), table.assets.end(), path,
                               [](const ShellAsset& a, std::string_view p) { return a.path < p; });
    return it != table.assets.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> decompress_shell_asset(const ShellAsset& asset) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder) return std::nullopt;
    std::string out;
    const std::uint8_t* next_in = asset.compressed.data();
    std::size_t available_in = asset.compressed.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each round empties one buffer: a file of 150000 bytes takes three, of 65536, 65536 and 18928
    // bytes. A cut-off stream asks for more input instead, which ends the loop and is refused
    // below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[65536];
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    // Trailing bytes after the stream's end are as much a fault as a cut-off stream.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

Result<ServedAsset> serve_shell_asset(const ShellAssetTable& table, std::string_view csp, std::string_view request_path) {
    std::string_view raw = request_path;
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = url::percent_decode(raw);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const std::string key = "/" + path;
    const ShellAsset* asset = nullptr;
    // For "/settings/" this tries "/settings", "/settings.html", "/settings/index.html" and last
    // "/index.html". An unknown path therefore gets the start page, and not-found is left for a
    // table without one.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if ((asset = find_shell_asset(table, candidate))) break;
    }
    if (!asset) return std::unexpected(AppError::not_found("Asset"));

    auto body = decompress_shell_asset(*asset);
    // The build rejects a table that does not decompress; this is only a damaged program.
    if (!body) return std::unexpected(AppError::invalid(fmt::format("the embedded file {} is damaged", asset->path)));
    ServedAsset served{std::string(asset->path), std::move(*body), std::string(mime_type_of(asset->path)), std::nullopt};
    if (asset->path.ends_with(".html")) served.content_security_policy = page_policy(table, *asset, csp);
    return served;
}

}  // namespace tarnix::config
