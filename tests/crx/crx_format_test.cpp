/*
 * Feeds valid, cut, altered and hand-built CRX files to parse_crx_header and compares the package
 * it returns or the exact refusal text. The lower-level protobuf and varint readers are tested
 * directly at the end. Keys and the archive are created once and shared through function-local
 * statics, so a case that needs a damaged file changes its own copy. Refusals go through
 * failure(), which turns either outcome into a string for table-driven cases.
 */
#include "crx/crx_format.hpp"

#include <gtest/gtest.h>

#include "crx/crx_fixtures.hpp"

namespace tarnix::crx {
namespace {

using test::bytes_of;
using test::TestKey;

// Key generation is the slow part; one pair of each kind serves every case.
const TestKey& rsa_key() {
    static TestKey k = TestKey::rsa();
    return k;
}
const TestKey& ec_key() {
    static TestKey k = TestKey::ecdsa();
    return k;
}
const Bytes& zip() {
    static Bytes z = test::make_zip({{"manifest.json", R"({"name":"x"})"}});
    return z;
}

std::string failure(const Bytes& file) {
    // Success becomes the word "accepted", so a file that wrongly passes shows up as an ordinary
    // text mismatch.
    auto r = parse_crx_header(file);
    return r ? "accepted" : r.error();
}

Bytes header_only(std::uint32_t version, std::size_t extra) {
    Bytes f = bytes_of("Cr24");
    // The version is little-endian after the four magic bytes, and the rest is zeros.
    // header_only(2, 2) is therefore 4 + 4 + 2 = 10 bytes.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
    f.resize(f.size() + extra, 0);
    return f;
}

// A format-3 file around a hand-made header, no archive.
Bytes crx3_with_header(const Bytes& header) {
    Bytes f = header_only(3, 0);
    // The header's length follows the version, so the header itself starts at byte 12.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(header.size() >> (8 * i)));
    f.insert(f.end(), header.begin(), header.end());
    return f;
}

TEST(CrxFormat, SignedPackagesOfEveryKindAreAccepted) {
    struct Case {
        const char* name;
        Bytes file;
        const TestKey* owner;
    };
    // In the third case the id belongs to the second signer, so taking the first proof's key as
    // the owner would fail the checks below.
    Case cases[] = {
        {"crx3 rsa", test::make_crx3(zip(), {.signers = {&rsa_key()}}), &rsa_key()},
        {"crx3 ecdsa", test::make_crx3(zip(), {.signers = {&ec_key()}}), &ec_key()},
        {"crx3 id of the second key", test::make_crx3(zip(), {.signers = {&ec_key(), &rsa_key()}, .id_key = &rsa_key()}),
         &rsa_key()},
        {"crx2", test::make_crx2(zip(), rsa_key()), &rsa_key()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pkg = parse_crx_header(c.file);
        ASSERT_TRUE(pkg) << pkg.error();
        EXPECT_EQ(pkg->public_key, c.owner->public_der());
        EXPECT_EQ(pkg->id, extension_id_from_key(c.owner->public_der()));
        EXPECT_EQ(pkg->payload, zip());
    }
}

TEST(CrxFormat, IdIsTheSameFromBothFormatsAndUsesLettersAtoP) {
    auto a = parse_crx_header(test::make_crx2(zip(), rsa_key()));
    auto b = parse_crx_header(test::make_crx3(zip(), {.signers = {&rsa_key()}}));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, b->id);
    // Sixteen digest bytes give two letters each.
    ASSERT_EQ(a->id.size(), 32u);
    for (char c : a->id) EXPECT_TRUE(c >= 'a' && c <= 'p') << a->id;
    // Digest bytes 0x00 0x1f ... become "a" "a", "b" "p".
    const std::uint8_t d[16] = {0x00, 0x1f, 0xf0};
    // Each half byte, high half first, counts from 'a'. 0x00, 0x1f and 0xf0 give "aa", "bp" and
    // "pa".
    EXPECT_EQ(extension_id_from_digest(d).substr(0, 6), "aabppa");
}

TEST(CrxFormat, MalformedFilesAreRefusedWithTheirReason) {
    Bytes bare_zip = zip();
    Bytes crx2_short_sig = test::make_crx2(zip(), rsa_key());
    // Keeps the 16-byte prefix, the whole key and ten bytes of the signature, so the cut falls
    // inside the signature.
    crx2_short_sig.resize(16 + rsa_key().public_der().size() + 10);
    Bytes truncated3 = test::make_crx3(zip(), {.signers = {&rsa_key()}});
    // Forty bytes hold the 12-byte prefix but only 28 bytes of a header whose stated length is far
    // larger.
    truncated3.resize(40);
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // The 10-byte files show that an unsupported version is named before the length is judged. In
    // the hand-made headers, 0x0b is field 1 with wire type 3, 0x08 0x80 promises another varint
    // byte that isn't there, and 0x12 0x05 0x01 announces five bytes but has one. The last header
    // is well formed and fails only because field 10000 is absent.
    Case cases[] = {
        {"bare zip", bare_zip, "this is not an extension file"},
        {"empty", {}, "this is not an extension file"},
        {"magic only", bytes_of("Cr24"), "the file is cut short"},
        {"v2 of 10 bytes", header_only(2, 2), "the file is cut short"},
        {"v4 of 10 bytes", header_only(4, 2), "this extension file format (4) is not supported"},
        {"v3 of 10 bytes", header_only(3, 2), "the file is cut short"},
        {"crx2 signature past the end", crx2_short_sig, "the file is cut short"},
        {"truncated crx3 header", truncated3, "the file is cut short"},
        {"group wire type", crx3_with_header({0x0b}), "bad header"},
        {"varint runs out", crx3_with_header({0x08, 0x80}), "bad header"},
        {"length past the end", crx3_with_header({0x12, 0x05, 0x01}), "bad header"},
        {"no signed data", crx3_with_header({0x08, 0x01}), "its header has no id"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.file), c.error) << c.name;
}

TEST(CrxFormat, IdsAndSignaturesThatDoNotHoldAreRefused) {
    TestKey stranger = TestKey::ecdsa();
    Bytes crx2_other_zip = test::make_crx2(zip(), rsa_key());
    // The last byte belongs to the archive, so the header still parses and only the signature
    // check can notice the change.
    crx2_other_zip.back() ^= 1;
    Bytes crx3_other_zip = test::make_crx3(zip(), {.signers = {&rsa_key()}});
    crx3_other_zip.back() ^= 1;
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // The stranger's digest is a full 16 bytes but matches none of the proofs' keys, so it gets a
    // different text from the 15-byte id. Tampering hits the first signer, which in the two-proof
    // case is the ECDSA key and not the id's key.
    Case cases[] = {
        {"id of 15 bytes", test::make_crx3(zip(), {.signers = {&rsa_key()}, .id_length = 15}), "its header has no id"},
        {"id of a key not in the header", test::make_crx3(zip(), {.signers = {&rsa_key()}, .id_key = &stranger}),
         "its header does not match its id"},
        {"crx3 bad signature", test::make_crx3(zip(), {.signers = {&rsa_key()}, .tamper_signature = true}),
         "its signature is not valid"},
        // The id's key signs well, but a second proof does not: refused as a whole.
        {"crx3 one bad proof of two",
         test::make_crx3(zip(), {.signers = {&ec_key(), &rsa_key()}, .id_key = &rsa_key(), .tamper_signature = true}),
         "its signature is not valid"},
        {"crx3 archive changed after signing", crx3_other_zip, "its signature is not valid"},
        {"crx2 bad signature", test::make_crx2(zip(), rsa_key(), true), "its signature is not valid"},
        {"crx2 archive changed after signing", crx2_other_zip, "its signature is not valid"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.file), c.error) << c.name;
}

TEST(CrxFormat, ProofUnderTheWrongKindIsRefused) {
    // An ECDSA key presented as an RSA proof: the key type is part of the proof.
    Bytes file = test::make_crx3(zip(), {.signers = {&ec_key()}});
    // Field key 0x1a (3, length-delimited) is the first header byte after the 12-byte prefix.
    ASSERT_EQ(file[12], 0x1a);
    // 0x12 is field 2 with the same wire type, so only the proof's kind changes and all lengths
    // still hold.
    file[12] = 0x12;
    EXPECT_EQ(failure(file), "its signature is not valid");
}

TEST(CrxFormat, HeaderWithTooManyProofsIsRefused) {
    Bytes header;
    Bytes proof;
    test::put_field(proof, 1, bytes_of("k"));
    // The proofs carry no signature and the signed data is empty, yet the expected text is "bad
    // header". The number of proofs must therefore be refused before the id or any signature is
    // looked at.
    for (int i = 0; i < 65; ++i) test::put_field(header, 2, proof);
    test::put_field(header, 10000, {});
    EXPECT_EQ(failure(crx3_with_header(header)), "bad header");
}

TEST(CrxFormat, ProtobufReaderSkipsOtherWireTypesAndKeepsFieldsInOrder) {
    Bytes m;
    test::put_varint(m, 5 << 3 | 0);  // varint
    test::put_varint(m, 300);
    m.push_back(6 << 3 | 1);  // fixed64
    // The filler bytes matter: skipping too few of them would make the reader take 0xff or 0xee as
    // the next field key and lose its place.
    m.insert(m.end(), 8, 0xff);
    m.push_back(7 << 3 | 5);  // fixed32
    m.insert(m.end(), 4, 0xee);
    test::put_field(m, 1, bytes_of("ab"));
    test::put_field(m, 10000, bytes_of(""));
    auto fields = read_protobuf_fields(m);
    ASSERT_TRUE(fields) << fields.error();
    // Only length-delimited fields are returned. An empty one still counts, as the second shows.
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ((*fields)[0].number, 1u);
    EXPECT_EQ(Bytes((*fields)[0].bytes.begin(), (*fields)[0].bytes.end()), bytes_of("ab"));
    EXPECT_EQ((*fields)[1].number, 10000u);

    // A fixed64 needs eight bytes and only three follow.
    Bytes fixed64_short = {6 << 3 | 1, 1, 2, 3};
    EXPECT_FALSE(read_protobuf_fields(fixed64_short));
}

TEST(CrxFormat, VarintTakesTenBytesAtMost) {
    Bytes max = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
    ByteView v = max;
    // Ten groups of seven bits cover all 64. The reader also advances the view past what it used,
    // so nothing is left.
    EXPECT_EQ(read_varint(v), UINT64_MAX);
    EXPECT_TRUE(v.empty());
    // The tenth byte still has its top bit set, so the number would need an eleventh and is
    // refused.
    Bytes eleven = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x81, 0x00};
    v = eleven;
    EXPECT_FALSE(read_varint(v));
    // The tenth byte gives only bit 63.
    Bytes high = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f};
    v = high;
    // The nine bytes before it carry only zero bits. Of 0x7f in the tenth, the lowest bit lands on
    // bit 63 and the rest fall off the top.
    EXPECT_EQ(read_varint(v), std::uint64_t(1) << 63);
}

}  // namespace
}  // namespace tarnix::crx
