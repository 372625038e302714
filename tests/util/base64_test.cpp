/*
 * Feeds valid and malformed texts to base64_decode, and encodes each accepted result again to see
 * that the original text comes back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/base64.hpp"

using tarnix::base64_decode;
using tarnix::base64_encode;

TEST(Base64, StrictDecoding) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> decoded;
    };
    // In "Zh==" the letter h is 33, binary 100001. Only its top two bits belong to the byte, so a
    // lax decoder would read "f", just as from "Zg==".
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zg", std::nullopt},       // padding left out
        {"Zm8", std::nullopt},
        {"Zh==", std::nullopt},     // unused bits set
        {"Zm9=", std::nullopt},
        {"Zm9v\n", std::nullopt},   // line break
        {"Zm-v", std::nullopt},     // URL alphabet
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt}, // padding inside
        {"=Zg=", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto d = base64_decode(c.text);
        ASSERT_EQ(d.has_value(), c.decoded.has_value());
        if (d) {
            EXPECT_EQ(std::string(d->begin(), d->end()), *c.decoded);
            EXPECT_EQ(base64_encode(*d), c.text);
        }
    }
}
