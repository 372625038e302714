/*
 * Converts bytes to base64 text and back, three bytes to four symbols at a time, through a 24-bit
 * integer. Encoding cuts that integer into six-bit indices into the alphabet; decoding maps each
 * symbol back to its index and joins the four again. The plain decoder runs the explaining one and
 * drops its message, so both accept exactly the same texts.
 */
#include "util/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace tarnix {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of the alphabet, so the two must change together: 'a' sits at 26, '0' at 52. Anything
// else, '=' included, gives -1.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    // A lone byte 0x4D becomes 0x4D0000, whose top indices are 19 and 16: "TQ==".
    if (std::size_t rest = b.size() - i; rest == 1) {
        std::uint32_t v = b[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode_explained(std::string_view t) {
    if (t.size() % 4 != 0) return std::unexpected("Invalid input length.");
    auto bad = [&](const char* what, std::size_t at) {
        return std::unexpected(fmt::format("{} {}, offset {}.", what, static_cast<unsigned char>(t[at]), at));
    };
    std::vector<std::uint8_t> out;
    out.reserve(t.size() / 4 * 3);
    for (std::size_t i = 0; i < t.size(); i += 4) {
        bool last = i + 4 == t.size();
        int pad = 0;
        // Padding counts only in the last group; a '=' anywhere else reaches sextet and is refused
        // as a symbol.
        if (last && t[i + 3] == '=') pad = t[i + 2] == '=' ? 2 : 1;
        std::array<int, 4> v{};
        for (int k = 0; k < 4 - pad; ++k) {
            v[k] = sextet(t[i + k]);
            if (v[k] < 0) return bad("Invalid symbol", i + k);
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad == 2) {
            // The second symbol's low four bits reach no output byte. "TQ==" carries 16 there and
            // passes; "TR==" carries 17 and fails at offset 1, so each byte sequence has one
            // accepted spelling.
            if ((v[1] & 0x0F) != 0) return bad("Invalid last symbol", i + 1);
        } else {
            out.push_back(static_cast<std::uint8_t>(n >> 8));
            if (pad == 1) {
                if ((v[2] & 0x03) != 0) return bad("Invalid last symbol", i + 2);
            } else {
                out.push_back(static_cast<std::uint8_t>(n));
            }
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view t) {
    auto decoded = base64_decode_explained(t);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}  // namespace tarnix
