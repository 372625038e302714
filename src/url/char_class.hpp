#pragma once
// Character classes of the URL parser as one lookup table over bytes.

#include <array>
#include <cstdint>

namespace tarnix::url::chars {

enum : std::uint8_t {
    ForbiddenHost = 1,      // forbidden host code points
    ForbiddenDomain = 2,    // forbidden domain code points (ASCII part)
    TabOrNewline = 4,       // removed anywhere in the input
    EndOfAuthority = 8,     // "/", "?", "#"
    Backslash = 16,         // "\", an end of authority and a path separator in special URLs
    NonAscii = 32,
    Upper = 64,
};

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t v = 0;
        const bool host = c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0D || c == ' ' || c == '#' || c == '/' ||
                          c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
                          c == ']' || c == '^' || c == '|';
        if (host) v |= ForbiddenHost | ForbiddenDomain;
        if (c <= 0x1F || c == '%' || c == 0x7F) v |= ForbiddenDomain;
        if (c == 0x09 || c == 0x0A || c == 0x0D) v |= TabOrNewline;
        if (c == '/' || c == '?' || c == '#') v |= EndOfAuthority;
        if (c == '\\') v |= Backslash;
        if (c >= 0x80) v |= NonAscii;
        if (c >= 'A' && c <= 'Z') v |= Upper;
        t[static_cast<std::size_t>(c)] = v;
    }
    return t;
}

inline constexpr auto table = make_table();

inline std::uint8_t of(char c) { return table[static_cast<unsigned char>(c)]; }

}  // namespace tarnix::url::chars
