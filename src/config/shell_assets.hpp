#pragma once
// The shell page's files, held Brotli-compressed inside the program, and their
// serving under the program's own origin.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/app_error.hpp"

namespace tarnix::config {

struct ShellAsset {
    std::string_view path;                              // "/assets/main.js": leading "/", forward slashes
    std::span<const unsigned char> compressed;          // Brotli
    std::span<const std::string_view> inline_script_hashes;  // HTML files: "'sha256-…'" of each inline script
};

// Sorted by path. `script_hashes`: "'sha256-…'" of every ".js" file, in path order.
struct ShellAssetTable {
    std::span<const ShellAsset> assets;
    std::span<const std::string_view> script_hashes;
};

// Exact look-up of a table path ("/index.html").
const ShellAsset* find_shell_asset(const ShellAssetTable& table, std::string_view path);

// The Brotli-decompressed bytes; none when they do not decompress.
std::optional<std::string> decompress_shell_asset(const ShellAsset& asset);

struct ServedAsset {
    std::string path;  // the table path that was served
    std::string body;
    std::string mime_type;
    std::optional<std::string> content_security_policy;  // page documents only
};

// One request of the shell webview for the program's own origin. The path is
// normalised (one trailing "/" dropped, percent-decoded, "" is "index.html"), then
// looked up as it is, with ".html", with "/index.html", and finally as "/index.html".
// A page document gets `csp` with a script-src of 'self', the table's script hashes
// and its own inline-script hashes. NotFound "Asset" when nothing matches.
[[nodiscard]] Result<ServedAsset> serve_shell_asset(const ShellAssetTable& table, std::string_view csp, std::string_view request_path);

}  // namespace tarnix::config
