/*
 * Turns the bytes of a packed extension into an id, a public key and the archive, or an error
 * text. parse_crx_header picks the format from the version number; both paths measure the stated
 * lengths against the file before slicing it, and copy the archive out once the signatures have
 * verified. Format 3 goes through a small protocol-buffers reader whose fields are views into its
 * input, then ties the id to a key, then verifies the proofs. The id comes from a key's SHA-256:
 * computed in format 2, read from the signed data and compared in format 3.
 */
#include "crx/crx_format.hpp"

#include <array>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "util/try.hpp"

namespace tarnix::crx {
namespace {

constexpr std::string_view not_crx = "this is not an extension file";
constexpr std::string_view cut_short = "the file is cut short";
constexpr std::string_view bad_header = "bad header";
constexpr std::string_view bad_signature = "its signature is not valid";
constexpr std::size_t max_proofs = 64;
// What a format-3 signature covers before the signed header data and the archive.
constexpr std::string_view crx3_context{"CRX3 SignedData\0", 16};

// Little-endian: 03 00 00 00 gives 3. The caller must have checked that `at + 4` bytes exist. The
// casts come before the shifts so that the top byte does not land in the sign bit of an int.
std::uint32_t le32(ByteView b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::array<std::uint8_t, 32> sha256(ByteView b) {
    std::array<std::uint8_t, 32> d{};
    SHA256(b.data(), b.size(), d.data());
    return d;
}

ByteView as_view(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// d2i_PUBKEY moves `p` past what it parsed, so comparing it with the end refuses a key with bytes
// after it. The type check keeps an RSA proof from carrying an elliptic-curve key and the other
// way round. Null on any failure.
std::unique_ptr<EVP_PKEY, PkeyFree> public_key(ByteView der_key, int expected_type) {
    const unsigned char* p = der_key.data();
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der_key.size())));
    if (!key || p != der_key.data() + der_key.size() || EVP_PKEY_get_base_id(key.get()) != expected_type) return nullptr;
    return key;
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// One signature over the concatenation of `parts`, the key a DER SubjectPublicKeyInfo.
bool verify(ByteView der_key, int expected_type, const EVP_MD* md, ByteView signature,
            std::initializer_list<ByteView> parts) {
    auto key = public_key(der_key, expected_type);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1) return false;
    for (ByteView part : parts)
        if (EVP_DigestVerifyUpdate(ctx.get(), part.data(), part.size()) != 1) return false;
    // OpenSSL answers 1 for a valid signature, and 0 or a negative number otherwise, so a plain
    // truth test would accept errors.
    return EVP_DigestVerifyFinal(ctx.get(), signature.data(), signature.size()) == 1;
}

// One SHA-256 signature over a message whose digest is given, so that several
// proofs over one large archive hash it once.
bool verify_digest(ByteView der_key, int expected_type, ByteView signature, const std::array<std::uint8_t, 32>& digest) {
    auto key = public_key(der_key, expected_type);
    if (!key) return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
    // Padding exists for RSA keys alone; setting it on an elliptic-curve context would fail and
    // refuse a good proof.
    if (expected_type == EVP_PKEY_RSA && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return false;
    // The message is already hashed, so OpenSSL must be told which hash made the digest; RSA
    // PKCS#1 padding encodes that name next to it.
    if (EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1) return false;
    return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

// Layout: magic at 0, version at 4, key length at 8, signature length at 12, then key, signature
// and archive. With a key of 294 bytes and a signature of 256, the archive starts at 16 + 294 +
// 256 = 566.
[[nodiscard]] CrxResult<CrxPackage> parse_crx2(ByteView file) {
    if (file.size() < 12) return std::unexpected(std::string(cut_short));
    // Held in 64 bits so that the sums below cannot wrap: two 32-bit lengths plus 16 always fit.
    const std::uint64_t key_len = le32(file, 8);
    if (file.size() < 16) return std::unexpected(std::string(cut_short));
    const std::uint64_t sig_len = le32(file, 12);
    if (file.size() < 16 + key_len) return std::unexpected(std::string(cut_short));
    if (file.size() < 16 + key_len + sig_len) return std::unexpected(std::string(cut_short));
    ByteView key = file.subspan(16, key_len);
    ByteView signature = file.subspan(16 + key_len, sig_len);
    ByteView payload = file.subspan(16 + key_len + sig_len);
    // Format 2 signs the archive alone, RSA with SHA-1.
    if (!verify(key, EVP_PKEY_RSA, EVP_sha1(), signature, {payload})) return std::unexpected(std::string(bad_signature));
    return CrxPackage{extension_id_from_key(key), Bytes(key.begin(), key.end()), Bytes(payload.begin(), payload.end())};
}

[[nodiscard]] CrxResult<CrxPackage> parse_crx3(ByteView file) {
    if (file.size() < 12) return std::unexpected(std::string(cut_short));
    const std::uint64_t header_len = le32(file, 8);
    if (file.size() < 12 + header_len) return std::unexpected(std::string(cut_short));
    ByteView payload = file.subspan(12 + header_len);
    auto header = TRY(read_crx3_header(file.subspan(12, header_len)));

    // Finds the proof whose key gives the package its id: the first 16 bytes of the key's SHA-256
    // must equal crx_id. read_crx3_header has already insisted on 16 bytes there, so the memcmp
    // stays in bounds. The pointer stays good because `header.proofs` is not changed afterwards.
    const KeyProof* owner = nullptr;
    for (const KeyProof& proof : header.proofs) {
        if (proof.public_key.empty()) continue;
        auto digest = sha256(proof.public_key);
        if (std::memcmp(digest.data(), header.crx_id.data(), 16) == 0) {
            owner = &proof;
            break;
        }
    }
    if (!owner) return std::unexpected(std::string("its header does not match its id"));

    // Every proof must hold: a package may not carry a key it cannot sign with.
    std::array<std::uint8_t, 4> signed_len{};
    const auto n = static_cast<std::uint32_t>(header.signed_data.size());
    // The length is signed as four little-endian bytes: 18 becomes 12 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) signed_len[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::array<std::uint8_t, 32> digest{};
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> sha(EVP_MD_CTX_new());
    bool hashed = sha && EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) == 1;
    // The order is part of what was signed: context with its closing zero byte, length, signed
    // data, archive. `hashed` turns false at the first failing step and the later ones are then
    // skipped.
    for (ByteView part : {as_view(crx3_context), ByteView(signed_len), ByteView(header.signed_data), payload})
        hashed = hashed && EVP_DigestUpdate(sha.get(), part.data(), part.size()) == 1;
    hashed = hashed && EVP_DigestFinal_ex(sha.get(), digest.data(), nullptr) == 1;
    if (!hashed) return std::unexpected(std::string(bad_signature));
    // The owner's proof is among these too; finding it above showed just that the key fits the id,
    // not that the key signed the archive.
    for (const KeyProof& proof : header.proofs) {
        const int type = proof.kind == ProofKind::Rsa ? EVP_PKEY_RSA : EVP_PKEY_EC;
        if (!verify_digest(proof.public_key, type, proof.signature, digest))
            return std::unexpected(std::string(bad_signature));
    }
    return CrxPackage{extension_id_from_digest(header.crx_id), owner->public_key, Bytes(payload.begin(), payload.end())};
}

}  // namespace

// A byte becomes two letters, high nibble first: 0x3f gives 'd' (a + 3) and 'p' (a + 15). Bytes
// after the sixteenth are ignored, so a full 32-byte digest may be passed; fewer than 16 give a
// shorter id.
std::string extension_id_from_digest(ByteView digest16) {
    std::string id;
    id.reserve(32);
    for (std::size_t i = 0; i < 16 && i < digest16.size(); ++i) {
        id += static_cast<char>('a' + (digest16[i] >> 4));
        id += static_cast<char>('a' + (digest16[i] & 15));
    }
    return id;
}

std::string extension_id_from_key(ByteView key) {
    auto digest = sha256(key);
    return extension_id_from_digest(digest);
}

// Reads seven bits a byte, lowest group first, and moves `rest` past them: AC 02 is 44 + (2 << 7)
// = 300. Running out of bytes is an error, and `rest` has then already been moved.
CrxResult<std::uint64_t> read_varint(ByteView& rest) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (rest.empty()) return std::unexpected(std::string(bad_header));
        const std::uint8_t byte = rest.front();
        rest = rest.subspan(1);
        // Nine bytes fill 63 bits, so the tenth can add one bit more, and a continuation mark on
        // it is refused.
        if (i == 9) {
            if (byte & 0x80) return std::unexpected(std::string(bad_header));
            return value | std::uint64_t(byte & 1) << 63;
        }
        value |= std::uint64_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) return value;
    }
    return std::unexpected(std::string(bad_header));
}

// The returned fields point into `message`, which must outlive them. Fields of the other known
// wire types are stepped over without being reported, and one malformed field fails the whole
// message.
CrxResult<std::vector<ProtoField>> read_protobuf_fields(ByteView message) {
    std::vector<ProtoField> fields;
    ByteView rest = message;
    auto skip = [&](std::uint64_t n) -> bool {
        // Checked first because a subspan past the end is undefined.
        if (rest.size() < n) return false;
        rest = rest.subspan(n);
        return true;
    };
    while (!rest.empty()) {
        auto key = TRY(read_varint(rest));
        bool ok = false;
        // The low three bits of a key are the wire type, the rest the field number: 0x12 is field
        // 2, type 2 (length-delimited). Types not listed here, groups among them, leave `ok` false
        // and end the reading.
        switch (key & 7) {
        case 0: ok = read_varint(rest).has_value(); break;
        case 1: ok = skip(8); break;
        case 5: ok = skip(4); break;
        case 2: {
            auto len = read_varint(rest);
            if (len && rest.size() >= *len) {
                fields.push_back({key >> 3, rest.first(*len)});
                ok = skip(*len);
            }
            break;
        }
        default: break;
        }
        if (!ok) return std::unexpected(std::string(bad_header));
    }
    return fields;
}

CrxResult<Crx3Header> read_crx3_header(ByteView header) {
    auto fields = TRY(read_protobuf_fields(header));
    Crx3Header out;
    bool have_id = false;
    for (const ProtoField& f : fields) {
        if (f.number == 2 || f.number == 3) {
            auto inner = TRY(read_protobuf_fields(f.bytes));
            // Each proof costs a key parse and a verification: a header may not ask for many.
            if (out.proofs.size() == max_proofs) return std::unexpected(std::string(bad_header));
            KeyProof proof{f.number == 2 ? ProofKind::Rsa : ProofKind::Ecdsa, {}, {}};
            bool has_key = false, has_sig = false;
            for (const ProtoField& g : inner) {
                // The first key and the first signature in a proof count; repeats are ignored.
                if (g.number == 1 && !has_key) {
                    proof.public_key.assign(g.bytes.begin(), g.bytes.end());
                    has_key = true;
                } else if (g.number == 2 && !has_sig) {
                    proof.signature.assign(g.bytes.begin(), g.bytes.end());
                    has_sig = true;
                }
            }
            // A proof without a key still has to verify, and so fails verification.
            out.proofs.push_back(std::move(proof));
        } else if (f.number == 10000) {
            auto inner = TRY(read_protobuf_fields(f.bytes));
            for (const ProtoField& g : inner) {
                if (g.number == 1) {
                    // Kept byte for byte, not rebuilt from the parsed fields, because the
                    // signature covers these exact bytes. It is set together with the id so that
                    // the two come from the same field; if several such fields have an id, the
                    // last one stands.
                    out.signed_data.assign(f.bytes.begin(), f.bytes.end());
                    out.crx_id.assign(g.bytes.begin(), g.bytes.end());
                    have_id = true;
                    break;
                }
            }
        }
    }
    if (!have_id || out.crx_id.size() != 16) return std::unexpected(std::string("its header has no id"));
    return out;
}

// The magic is tested before the length so that a short file of another kind is called no
// extension, not a cut one.
CrxResult<CrxPackage> parse_crx_header(ByteView file) {
    if (file.size() < 4 || std::memcmp(file.data(), "Cr24", 4) != 0) return std::unexpected(std::string(not_crx));
    if (file.size() < 8) return std::unexpected(std::string(cut_short));
    const std::uint32_t version = le32(file, 4);
    if (version == 2) return parse_crx2(file);
    if (version == 3) return parse_crx3(file);
    return std::unexpected(fmt::format("this extension file format ({}) is not supported", version));
}

}  // namespace tarnix::crx
