/*
 * Checks that base64 keys and signatures give the same result when white space breaks them up, and
 * that malformed text is named in the error. A throw-away `Signer` supplies real values, which go
 * in both plain and wrapped.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "store/temp_dir.hpp"
#include "update/update_fixtures.hpp"

namespace tarnix::update {
namespace {

// The configured key and the manifest's signature are base64 that may come wrapped.
std::string wrapped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Breaks come after every 16 characters and alternate: space and tab at 16, a line end at
        // 32, space and tab at 48.
        if (i > 0 && i % 16 == 0) out += i % 32 == 0 ? "\r\n" : " \t";
        out += text[i];
    }
    return out + "\n";
}

TEST(Minisign, base64_wrapped_with_white_space_reads_the_same_and_other_bytes_are_refused) {
    testing::TempDir dir;
    test::Signer signer(dir.path(), "release");
    const std::string data = "package bytes";
    const std::string sig = signer.sign(data, "version:2.0.0");
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());

    EXPECT_TRUE(check_signature_key(sig, signer.public_key()));
    EXPECT_TRUE(check_signature_key(wrapped(sig), wrapped(signer.public_key())));
    EXPECT_TRUE(verify_package(bytes, wrapped(sig), wrapped(signer.public_key()), "2.0.0"));

    EXPECT_EQ(check_signature_key(sig, "-" + signer.public_key()).error(), "the update public key is not base64");
    // Without its first character the text is no longer a multiple of four long, as padded base64
    // must be.
    EXPECT_EQ(check_signature_key(sig.substr(1), signer.public_key()).error(), "the signature is not base64");
}

}  // namespace
}  // namespace tarnix::update
