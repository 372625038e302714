/*
 * Builds the inputs of the update tests: tar archives written byte by byte, signatures made by
 * running the `minisign` program, and an install folder with its `current` link. Keys and
 * signatures are passed on as base64 of the whole file that `minisign` wrote.
 */
#include "update/update_fixtures.hpp"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "store/temp_dir.hpp"

namespace tarnix::update::test {
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string base64(const std::string& bytes) {
    // The macro's length includes the closing NUL, which the resize below cuts off again.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string make_tar(const std::vector<TarItem>& items) {
    std::string out;
    for (const auto& item : items) {
        // Starts zeroed, so unused fields and the ends of short texts are already NUL.
        char h[512] = {};
        std::snprintf(h, 100, "%s", item.name.c_str());
        std::snprintf(h + 100, 8, "%07o", item.mode);
        std::snprintf(h + 108, 8, "%07o", 0);
        std::snprintf(h + 116, 8, "%07o", 0);
        // Only plain files have data after the header. A link keeps its target in the header, so
        // its size must be 0.
        const std::size_t size = item.type == '0' ? item.contents.size() : 0;
        std::snprintf(h + 124, 12, "%011zo", size);
        std::snprintf(h + 136, 12, "%011o", 0);
        h[156] = item.type;
        if (item.type == '2') std::snprintf(h + 157, 100, "%s", item.contents.c_str());
        // The literal is split because "\000" would be read as a single octal escape.
        std::memcpy(h + 257, "ustar\0" "00", 8);
        // The checksum is taken over the header with its own field filled with spaces, so this
        // must follow all other fields.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        out.append(h, 512);
        if (size) {
            out += item.contents;
            // Contents are padded to whole 512-byte blocks: 5 bytes get 507 more, and 512 get
            // none.
            out.append((512 - size % 512) % 512, '\0');
        }
    }
    // Two zeroed blocks mark the end of a tar archive.
    out.append(1024, '\0');
    return out;
}

namespace {
void run(const std::string& command) {
    // Throws so that a missing or failing program stops the test here and not at a later,
    // unrelated check.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}
}  // namespace

Signer::Signer(const fs::path& folder, const std::string& name) : folder_(folder), name_(name) {
    // `-W` makes a key without a password, so signing later does not stop at a prompt.
    run(fmt::format("minisign -G -W -f -p '{0}/{1}.pub' -s '{0}/{1}.key' > /dev/null", folder.string(), name));
    public_key_ = base64(testing::read_file(folder / (name + ".pub")));
}

std::string Signer::sign(const std::string& data, const std::string& trusted_comment) const {
    const fs::path file = folder_ / (name_ + ".data");
    const fs::path sig = folder_ / (name_ + ".data.minisig");
    // The data and signature files have fixed names and are overwritten by the next call; the
    // signature is therefore returned as text.
    testing::write_file(file, data);
    run(fmt::format("minisign -S -s '{}' -m '{}' -x '{}' -t '{}' > /dev/null", (folder_ / (name_ + ".key")).string(),
                    file.string(), sig.string(), trusted_comment));
    return base64(testing::read_file(sig));
}

void make_installed_version(const fs::path& root, const std::string& version, const std::string& marker) {
    fs::create_directories(root / "versions" / version / "bin");
    testing::write_file(root / "versions" / version / "bin" / "tarnix-browser", marker);
    // `create_symlink` fails if the name exists, so an older link goes first. `remove` takes away
    // the link and not the folder it names, and does nothing when there is none.
    fs::remove(root / "current");
    fs::create_symlink(fs::path("versions") / version, root / "current");
}

// Gives the link's stored text unresolved, so the result is relative, such as "versions/2.0.13".
std::string current_target(const fs::path& root) { return fs::read_symlink(root / "current").string(); }

}  // namespace tarnix::update::test
