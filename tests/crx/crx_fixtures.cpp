/*
 * Builds signed CRX files of formats 2 and 3, ZIP archives and temporary folders for tests, using
 * OpenSSL for keys and signatures and libzip for archives. An archive from make_zip goes to
 * make_crx2 or make_crx3, which sign it with a TestKey and put the header in front. The format-3
 * header is assembled from the inside out, since the signatures cover the signed data and must
 * exist before the header's length is known. Failures that are checked surface as
 * std::runtime_error.
 */
#include "crx/crx_fixtures.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <zip.h>

namespace tarnix::crx::test {
namespace {

EVP_PKEY* pk(void* p) { return static_cast<EVP_PKEY*>(p); }

void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// Lowest byte first whatever the host's byte order: 3 becomes 03 00 00 00.
void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

TestKey TestKey::rsa() { return TestKey(EVP_RSA_gen(2048)); }
TestKey TestKey::ecdsa() { return TestKey(EVP_EC_gen("P-256")); }
// The source is left with null, which EVP_PKEY_free ignores, so the key is freed once.
TestKey::TestKey(TestKey&& o) noexcept : pkey_(std::exchange(o.pkey_, nullptr)) {}
TestKey& TestKey::operator=(TestKey&& o) noexcept {
    // After the swap the other object owns this one's former key and frees it in its destructor.
    std::swap(pkey_, o.pkey_);
    return *this;
}
TestKey::~TestKey() { EVP_PKEY_free(pk(pkey_)); }

bool TestKey::is_rsa() const { return EVP_PKEY_get_base_id(pk(pkey_)) == EVP_PKEY_RSA; }

Bytes TestKey::public_der() const {
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, so it has to go back through
    // OPENSSL_free.
    int n = i2d_PUBKEY(pk(pkey_), &der);
    if (n <= 0) throw std::runtime_error("i2d_PUBKEY");
    Bytes out(der, der + n);
    OPENSSL_free(der);
    return out;
}

Bytes TestKey::sign(const std::vector<Bytes>& parts, bool sha1) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (EVP_DigestSignInit(ctx, nullptr, sha1 ? EVP_sha1() : EVP_sha256(), nullptr, pk(pkey_)) != 1)
        throw std::runtime_error("EVP_DigestSignInit");
    for (const Bytes& p : parts) EVP_DigestSignUpdate(ctx, p.data(), p.size());
    std::size_t len = 0;
    // A null buffer only asks for the largest possible length. The second call signs and sets the
    // real one, which can be shorter for ECDSA, hence the resize.
    EVP_DigestSignFinal(ctx, nullptr, &len);
    Bytes sig(len);
    EVP_DigestSignFinal(ctx, sig.data(), &len);
    sig.resize(len);
    EVP_MD_CTX_free(ctx);
    return sig;
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

void put_varint(Bytes& out, std::uint64_t v) {
    while (v >= 0x80) {
        // Writes the low seven bits with the top bit set to say that more follow. 300 gives 0xac,
        // then 300 >> 7 = 2 gives 0x02. Zero skips the loop and is written as one zero byte.
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_field(Bytes& out, std::uint64_t number, const Bytes& value) {
    // The field key is the number shifted by three plus wire type 2, length-delimited. Field 3
    // gives 0x1a, and field 10000 gives 80002, written as 82 f1 04.
    put_varint(out, number << 3 | 2);
    put_varint(out, value.size());
    append(out, value);
}

Bytes make_crx3(const Bytes& zip, const Crx3Options& o) {
    // With neither an id key nor a signer, at(0) throws std::out_of_range.
    const TestKey* id_key = o.id_key ? o.id_key : o.signers.at(0);
    Bytes der = id_key->public_der();
    std::uint8_t digest[32];
    SHA256(der.data(), der.size(), digest);
    Bytes signed_data;
    // The id is the start of the key's SHA-256 digest, so id_length must not exceed 32.
    put_field(signed_data, 1, Bytes(digest, digest + o.id_length));

    Bytes len;
    put_le32(len, static_cast<std::uint32_t>(signed_data.size()));
    Bytes header;
    bool first = true;
    for (const TestKey* k : o.signers) {
        // The length of 16 keeps the terminating zero byte, which is part of the signed text.
        // Every signer covers the same four parts.
        Bytes sig = k->sign({bytes_of(std::string_view("CRX3 SignedData\0", 16)), len, signed_data, zip});
        if (first && o.tamper_signature) sig[sig.size() / 2] ^= 1;
        first = false;
        Bytes proof;
        put_field(proof, 1, k->public_der());
        put_field(proof, 2, sig);
        put_field(header, k->is_rsa() ? 2 : 3, proof);
    }
    put_field(header, 10000, signed_data);

    // The magic, version and header length take 12 bytes, then come the header and the archive.
    Bytes file = bytes_of("Cr24");
    put_le32(file, 3);
    put_le32(file, static_cast<std::uint32_t>(header.size()));
    append(file, header);
    append(file, zip);
    return file;
}

Bytes make_crx2(const Bytes& zip, const TestKey& key, bool tamper_signature) {
    Bytes der = key.public_der();
    // Format 2 signs the archive alone, with SHA-1, and its fixed prefix is 16 bytes because it
    // holds two lengths.
    Bytes sig = key.sign({zip}, true);
    if (tamper_signature) sig[0] ^= 1;
    Bytes file = bytes_of("Cr24");
    put_le32(file, 2);
    put_le32(file, static_cast<std::uint32_t>(der.size()));
    put_le32(file, static_cast<std::uint32_t>(sig.size()));
    append(file, der);
    append(file, sig);
    append(file, zip);
    return file;
}

Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    TempDir dir;
    const std::string path = (dir.path() / "a.zip").string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [name, content] : entries) {
        // A name ending in a slash becomes a folder entry and its content is ignored.
        if (!name.empty() && (name.back() == '/')) {
            zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip keeps the buffer until zip_close; the strings outlive it.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error(zip_strerror(z));
    }
    // libzip writes the archive on close, so the file can be read back only after this succeeds.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("tarnix-crx-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}
TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::filesystem::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace tarnix::crx::test
