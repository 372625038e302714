// Build tool: compresses every file of the shell page's build output with Brotli
// into a C++ source holding the asset table, with the scripts' SHA-256 policy
// sources. Each entry is decompressed again and compared before it is written, so
// a table that does not decompress fails the build.
//
//   shell_assets_generator <dist folder> <output .cpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;
    std::string compressed;
    std::vector<std::string> inline_hashes;
};

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "shell_assets_generator: %s\n", text.c_str());
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string hash_source(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + text + "'";
}

std::string compress(const std::string& bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        fail("Brotli compression failed");
    out.resize(size);
    return out;
}

bool decompresses_to(const std::string& compressed, const std::string& original) {
    std::string out(original.size(), '\0');
    std::size_t size = out.size();
    auto result = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    return result == BROTLI_DECODER_RESULT_SUCCESS && size == original.size() && out == original;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The contents of the script elements without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> scripts;
    const std::string text = lower(html);
    std::size_t at = 0;
    while ((at = text.find("<script", at)) != std::string::npos) {
        std::size_t tag_end = text.find('>', at);
        if (tag_end == std::string::npos) break;
        std::string tag = text.substr(at + 7, tag_end - at - 7);
        std::size_t close = text.find("</script", tag_end);
        if (close == std::string::npos) break;
        bool has_src = false;
        for (std::size_t p = tag.find("src"); p != std::string::npos; p = tag.find("src", p + 3)) {
            bool starts = p == 0 || std::isspace(static_cast<unsigned char>(tag[p - 1]));
            std::size_t after = p + 3;
            while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
            if (starts && (after == tag.size() || tag[after] == '=' || tag[after] == '/')) has_src = true;
        }
        if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        at = close;
    }
    return scripts;
}

std::string cxx_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: shell_assets_generator <dist folder> <output .cpp>");
    if (sodium_init() < 0) fail("libsodium did not start");
    const fs::path dist = argv[1];
    if (!fs::is_regular_file(dist / "index.html"))
        fail((dist / "index.html").string() + " is missing: build the shell page first (npm run build in shell/)");

    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> script_hashes;  // key, hash
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
        if (!item.is_regular_file()) continue;
        std::string key = "/" + fs::relative(item.path(), dist).generic_string();
        std::string bytes = read_file(item.path());
        Entry entry{key, compress(bytes), {}};
        if (!decompresses_to(entry.compressed, bytes)) fail(key + " does not decompress to its own bytes");
        if (key.ends_with(".js")) script_hashes.emplace_back(key, hash_source(bytes));
        if (key.ends_with(".html"))
            for (const auto& script : inline_scripts(bytes)) entry.inline_hashes.push_back(hash_source(script));
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::sort(script_hashes.begin(), script_hashes.end());

    std::ostringstream out;
    out << "// Generated from shell/dist when the program is built; do not edit.\n"
           "#include \"config/embedded_shell_assets.hpp\"\n\n"
           "namespace tarnix::config {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out << "// " << entries[i].key << "\nconst unsigned char data_" << i << "[] = {";
        const std::string& bytes = entries[i].compressed;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            if (b % 24 == 0) out << "\n";
            out << static_cast<unsigned>(static_cast<unsigned char>(bytes[b])) << ",";
        }
        out << "\n};\n";
        out << "const std::string_view inline_" << i << "[] = {";
        for (const auto& h : entries[i].inline_hashes) out << cxx_string(h) << ", ";
        out << "\"\"};\n\n";
    }
    out << "const ShellAsset assets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << "    {" << cxx_string(entries[i].key) << ", std::span<const unsigned char>(data_" << i
            << "), std::span<const std::string_view>(inline_" << i << ", " << entries[i].inline_hashes.size()
            << ")},\n";
    out << "};\n\nconst std::string_view script_hashes[] = {";
    for (const auto& [key, hash] : script_hashes) out << "\n    " << cxx_string(hash) << ",  // " << key;
    out << "\n    \"\"};\n\n}  // namespace\n\n"
           "const ShellAssetTable& embedded_shell_assets() {\n"
           "    static const ShellAssetTable table{std::span<const ShellAsset>(assets),\n"
           "                                       std::span<const std::string_view>(script_hashes, "
        << script_hashes.size() << ")};\n    return table;\n}\n\n}  // namespace tarnix::config\n";

    const fs::path output = argv[2];
    fs::create_directories(output.parent_path());
    const fs::path temp = output.string() + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary);
        file << out.str();
        if (!file) fail("cannot write " + temp.string());
    }
    fs::rename(temp, output);
    return 0;
}
