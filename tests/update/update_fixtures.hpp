#pragma once
// Release packages, throw-away minisign keys and the install folder of the update tests.

#include <filesystem>
#include <string>
#include <vector>

namespace tarnix::update::test {

std::vector<std::uint8_t> bytes_of(const std::string& s);
std::string base64(const std::string& bytes);

struct TarItem {
    std::string name;
    std::string contents;
    char type = '0';  // '0' file, '5' folder, '2' symbolic link
    unsigned mode = 0644;
};
// An uncompressed ustar archive of the items.
std::string make_tar(const std::vector<TarItem>& items);

// A key pair made with Debian's minisign, unencrypted, in `folder`.
class Signer {
public:
    Signer(const std::filesystem::path& folder, const std::string& name);
    // The configuration's form of the public key: base64 of the key file.
    const std::string& public_key() const { return public_key_; }
    // The manifest's form of a signature of `data`: base64 of the signature file.
    std::string sign(const std::string& data, const std::string& trusted_comment) const;

private:
    std::filesystem::path folder_;
    std::string name_;
    std::string public_key_;
};

// {root}/versions/{version}/bin/tarnix-browser holding `marker`, and `current` naming it.
void make_installed_version(const std::filesystem::path& root, const std::string& version, const std::string& marker);
std::string current_target(const std::filesystem::path& root);

}  // namespace tarnix::update::test
