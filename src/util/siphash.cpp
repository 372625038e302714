/*
 * Mixes the text into four 64-bit words, eight bytes at a time with one round per block. Three
 * closing rounds follow, and the words are xored into one result.
 */
#include "util/siphash.hpp"

#include <string>

namespace tarnix::util {
namespace {

// Needs b from 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void block(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

}  // namespace

std::uint64_t siphash13_text(std::string_view bytes) {
    std::string data(bytes);
    data.push_back(static_cast<char>(0xFF));
    State s;  // keys zero: the constants stand as they are
    const std::size_t n = data.size();
    std::size_t i = 0;
    // Going through unsigned char stops bytes from 0x80 up being sign-extended over the higher
    // bits.
    auto byte = [&](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(data[k])); };
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m = 0;
        for (int k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
        s.block(m);
    }
    // The top byte is the length modulo 256, marker included, so "abc" counts as 4; the up to
    // seven leftover bytes fill the rest.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
    for (std::size_t k = 0; i + k < n; ++k) last |= byte(i + k) << (8 * k);
    s.block(last);
    s.v2 ^= 0xFF;
    for (int r = 0; r < 3; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tarnix::util
