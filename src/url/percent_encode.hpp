#pragma once
// Percent-encoding and -decoding with the URL Standard's encode sets.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnix::url {

enum class EncodeSet : std::uint8_t {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

// True when `byte` is percent-encoded in `set`; every byte above 0x7E is.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, percent-encoding the bytes of `set` (upper-case hex).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Decodes each "%" followed by two hex digits; any other byte is copied.
std::string percent_decode(std::string_view input);

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal subpart).
std::string to_valid_utf8(std::string_view input);
bool is_valid_utf8(std::string_view input);

inline bool is_ascii_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hex_value(unsigned char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace tarnix::url
