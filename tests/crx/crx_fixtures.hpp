#pragma once
// CRX packages and ZIP archives made at test time: throw-away RSA and ECDSA keys,
// the format-3 header written field by field, and archives written by libzip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "crx/crx_format.hpp"

namespace tarnix::crx::test {

using tarnix::crx::Bytes;

class TestKey {
public:
    static TestKey rsa();
    static TestKey ecdsa();
    TestKey(TestKey&&) noexcept;
    TestKey& operator=(TestKey&&) noexcept;
    ~TestKey();

    Bytes public_der() const;  // SubjectPublicKeyInfo
    // The signature over the parts joined, with SHA-256 (or SHA-1 when asked).
    Bytes sign(const std::vector<Bytes>& parts, bool sha1 = false) const;
    bool is_rsa() const;

private:
    explicit TestKey(void* pkey) : pkey_(pkey) {}
    void* pkey_;
};

Bytes bytes_of(std::string_view s);

// Protocol-buffers writing, enough for the header.
void put_varint(Bytes& out, std::uint64_t v);
void put_field(Bytes& out, std::uint64_t number, const Bytes& value);

struct Crx3Options {
    std::vector<const TestKey*> signers;  // each gives one proof
    const TestKey* id_key = nullptr;      // whose digest names the package; signers[0] when null
    std::size_t id_length = 16;
    bool tamper_signature = false;        // flip a byte in the first proof's signature
};
Bytes make_crx3(const Bytes& zip, const Crx3Options& options);
Bytes make_crx2(const Bytes& zip, const TestKey& key, bool tamper_signature = false);

// An archive of (name, content) entries, in order; names are stored unchanged.
Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// A fresh folder under the test temp folder, removed by its destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, std::string_view text);

}  // namespace tarnix::crx::test
