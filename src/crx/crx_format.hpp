#pragma once
// CRX packages: the "Cr24" header (formats 2 and 3) in front of a ZIP archive.
// The header is checked for form, its id is tied to one of its keys, and every
// signature in it is verified against the archive before anything is unpacked.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::crx {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

struct CrxPackage {
    std::string id;  // 32 letters a..p
    Bytes public_key;
    Bytes payload;   // the ZIP archive
};

// Failures are lower-case sentence parts; callers put their own words in front.
template <class T>
using CrxResult = std::expected<T, std::string>;

// 32 letters a..p: the first 16 bytes of the SHA-256 of `bytes`, a nibble per letter.
std::string extension_id_from_digest(ByteView digest16);
std::string extension_id_from_key(ByteView key);

// The minimal protocol-buffers wire reading the format-3 header needs. A generated
// reader would bring a whole protobuf runtime for three fields.
struct ProtoField {
    std::uint64_t number;
    ByteView bytes;
};
[[nodiscard]] CrxResult<std::uint64_t> read_varint(ByteView& rest);
// Every length-delimited field, in order; nested messages are not entered.
[[nodiscard]] CrxResult<std::vector<ProtoField>> read_protobuf_fields(ByteView message);

enum class ProofKind { Rsa, Ecdsa };
struct KeyProof {
    ProofKind kind;
    Bytes public_key;
    Bytes signature;
};
struct Crx3Header {
    std::vector<KeyProof> proofs;  // in the order met
    Bytes crx_id;                  // 16 bytes
    Bytes signed_data;             // the signed header data as it stands in the file
};
[[nodiscard]] CrxResult<Crx3Header> read_crx3_header(ByteView header);

// The whole check: form, id, signatures. The payload is copied out.
[[nodiscard]] CrxResult<CrxPackage> parse_crx_header(ByteView file);

}  // namespace tarnix::crx
