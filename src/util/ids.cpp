#include "util/ids.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <sodium.h>

namespace tarnix::ids {

std::string uuid_v4_hex() {
    // sodium_init picks the system's cryptographic source; it is cheap after the first call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();  // no random source at all: nothing sound can go on
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

std::string new_id(std::string_view prefix) {
    std::string id(prefix);
    id.push_back('_');
    id += uuid_v4_hex();
    return id;
}

}  // namespace tarnix::ids
