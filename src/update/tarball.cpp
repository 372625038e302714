/*
 * Unpacks a release package in memory and returns its files and folders without touching the disk.
 * The input is first inflated if it starts like gzip, then walked header by header in 512-byte
 * blocks. Long-name headers are held back and applied to the entry that follows. The first
 * violation fails the whole read, so a caller does not get a partial list.
 */
#include "update/tarball.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <zlib.h>

#include "util/try.hpp"

namespace tarnix::update {
namespace {

constexpr std::size_t kBlock = 512;

[[nodiscard]] Outcome<std::string> gunzip(std::span<const std::uint8_t> in) {
    z_stream z{};
    // 15 selects the largest window, and adding 32 lets zlib detect the header format by itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) return std::unexpected(std::string("the package could not be unpacked"));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Input that ends early makes inflate report an error for lack of progress, which leaves
        // the loop here and fails the Z_STREAM_END test below.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - z.avail_out);
        // Checked after each 64 KiB piece, so a small input that expands hugely is stopped at most
        // one piece past the cap. Overwriting `rc` ends the loop and takes the common failure
        // path.
        if (out.size() > kMaxUnpackedBytes) rc = Z_MEM_ERROR;
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::unexpected(std::string("the package is not a readable gzip stream"));
    return out;
}

// Reading stops at the first character that is no octal digit, such as the closing NUL or space:
// "0000644" gives 420.
std::uint64_t octal(const char* field, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n && field[i] >= '0' && field[i] <= '7'; ++i) v = v * 8 + static_cast<unsigned>(field[i] - '0');
    return v;
}

// A name that fills its field has no closing NUL, hence the bounded length.
std::string c_string(const char* field, std::size_t n) { return std::string(field, strnlen(field, n)); }

bool checksum_ok(const char* h) {
    std::uint64_t sum = 0;
    // The checksum field, bytes 148 to 155, counts as eight spaces because the sum was made before
    // it was filled in.
    for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    return sum == octal(h + 148, 8);
}

// "a/./b/" becomes "a/b"; none for an absolute path, a ".." part or an empty one.
std::optional<std::string> contained(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::string out;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        if (part == "..") return std::nullopt;
        // A NUL would cut the name short in C file calls, so the path used would differ from the
        // one checked.
        if (part.find('\0') != std::string_view::npos) return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The "path" record of a pax header, if any.
std::optional<std::string> pax_path(std::string_view records) {
    while (!records.empty()) {
        auto sp = records.find(' ');
        if (sp == std::string_view::npos) break;
        std::size_t len = 0;
        // The length counts the whole record, with its own digits, the space and the newline. In
        // "16 path=a/b.txt\n" the space is at 2, so the record text is the 12 characters from
        // position 3.
        for (char c : records.substr(0, sp)) len = len * 10 + static_cast<std::size_t>(c - '0');
        if (len <= sp || len > records.size()) break;
        auto record = records.substr(sp + 1, len - sp - 2);  // without the newline
        if (record.starts_with("path=")) return std::string(record.substr(5));
        records.remove_prefix(len);
    }
    return std::nullopt;
}

}  // namespace

Outcome<std::vector<TarEntry>> read_tarball(std::span<const std::uint8_t> package) {
    // Owns the inflated bytes that `data` views, so it must live as long as the loop.
    std::string plain;
    std::string_view data;
    if (package.size() >= 2 && package[0] == 0x1f && package[1] == 0x8b) {
        auto unpacked = TRY(gunzip(package));
        plain = std::move(unpacked);
        data = plain;
    } else {
        data = std::string_view(reinterpret_cast<const char*>(package.data()), package.size());
    }

    std::vector<TarEntry> entries;
    std::optional<std::string> long_name;
    std::uint64_t total = 0;
    std::size_t at = 0;
    bool ended = false;
    while (at + kBlock <= data.size()) {
        const char* h = data.data() + at;
        if (std::all_of(h, h + kBlock, [](char c) { return c == 0; })) {
            ended = true;
            break;
        }
        if (!checksum_ok(h)) return std::unexpected(std::string("the package is not a valid tar archive"));
        const std::uint64_t size = octal(h + 124, 12);
        const char type = h[156];
        at += kBlock;
        // The loop condition keeps `at` within the data, so the subtraction cannot wrap. This must
        // precede taking the body and advancing.
        if (size > data.size() - at) return std::unexpected(std::string("the package is cut short"));
        std::string_view body = data.substr(at, size);
        // Bodies are padded to whole blocks: 700 bytes advance by 1024, and 0 bytes by none.
        at += (size + kBlock - 1) / kBlock * kBlock;

        if (type == 'L') {  // GNU long name of the next entry
            long_name = c_string(body.data(), body.size());
            continue;
        }
        if (type == 'x') {
            long_name = pax_path(body);
            continue;
        }
        if (type == 'g') continue;  // global pax header: no paths in it that we use

        std::string name = long_name ? *long_name : c_string(h, 100);
        // ustar headers split a long path into a prefix and a name, which are joined again here.
        if (!long_name && std::memcmp(h + 257, "ustar", 5) == 0) {
            std::string prefix = c_string(h + 345, 155);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        // A long name holds for one entry only.
        long_name.reset();
        // Checked on the final name, whichever header it came from.
        auto path = contained(name);
        if (!path) return std::unexpected(fmt::format("the package holds an entry outside its folder: {}", name));
        // '0', NUL and '7' are read as files and '5' as a folder; links and devices are refused.
        if (type != '0' && type != '\0' && type != '5' && type != '7')
            return std::unexpected(fmt::format("the package holds an entry that is no file or folder: {}", name));
        if (entries.size() >= kMaxEntries) return std::unexpected(std::string("the package holds too many entries"));
        total += size;
        if (total > kMaxUnpackedBytes) return std::unexpected(std::string("the package is too large"));
        TarEntry e;
        e.path = std::move(*path);
        e.directory = type == '5';
        // One execute bit for owner, group or others is enough: 0755 sets this, 0644 does not.
        e.executable = (octal(h + 100, 8) & 0111) != 0;
        if (!e.directory) e.contents = std::string(body);
        entries.push_back(std::move(e));
    }
    // Data that runs out before an all-zero block counts as truncated, even when the last entry is
    // complete.
    if (!ended) return std::unexpected(std::string("the package is cut short"));
    return entries;
}

}  // namespace tarnix::update
