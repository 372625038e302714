/*
 * Percent-encodes and decodes bytes, and checks or repairs UTF-8. The set strings become one bit
 * mask per ASCII byte at compile time, and those masks are spread into one flag table per set: the
 * single-byte test reads the masks, the bulk encoder the flags. The UTF-8 check and the repair
 * share one sequence reader, which reports either a length to accept or a length to replace. All
 * tables are constant, so calls share no changing state.
 */
#include "url/percent_encode.hpp"

#include <array>

namespace tarnix::url {
namespace {

// One bit per set for each ASCII byte.
constexpr std::array<std::uint8_t, 128> make_table() {
    std::array<std::uint8_t, 128> t{};
    auto add = [&t](EncodeSet set, std::string_view chars) {
        // A set's enum value is its bit number, so the eight sets just fill the byte. "'" is in
        // the special query (3) and form (7) strings, which gives 0x88.
        for (char ch : chars) t[static_cast<unsigned char>(ch)] |= static_cast<std::uint8_t>(1u << static_cast<int>(set));
    };
    // Each set written out in full, as the Standard defines it on top of the previous one.
    constexpr std::string_view fragment = " \"<>`";
    constexpr std::string_view query = " \"#<>";
    constexpr std::string_view special_query = " \"#<>'";
    constexpr std::string_view path = " \"#<>?^`{}";
    constexpr std::string_view userinfo = " \"#<>?^`{}/:;=@[\\]|";
    constexpr std::string_view component = " \"#<>?^`{}/:;=@[\\]|$%&+,";
    constexpr std::string_view form = " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~";
    for (int c = 0; c < 128; ++c) {
        // Controls and 0x7F belong to all the sets. Bit 0, C0Control, has no string and is set
        // only here.
        if (c < 0x20 || c == 0x7F) t[c] = 0xFF;
    }
    add(EncodeSet::Fragment, fragment);
    add(EncodeSet::Query, query);
    add(EncodeSet::SpecialQuery, special_query);
    add(EncodeSet::Path, path);
    add(EncodeSet::Userinfo, userinfo);
    add(EncodeSet::Component, component);
    add(EncodeSet::FormUrlencoded, form);
    return t;
}

constexpr auto table = make_table();
constexpr char hex_upper[] = "0123456789ABCDEF";

// One byte per input byte and set: 1 where it is encoded, every byte above 0x7E included.
using SetTable = std::array<std::uint8_t, 256>;
constexpr std::array<SetTable, 8> make_set_tables() {
    std::array<SetTable, 8> all{};
    for (int set = 0; set < 8; ++set) {
        // The masks cover ASCII alone, so the test for 0x80 must come before the lookup.
        for (int c = 0; c < 256; ++c) all[set][c] = c >= 0x80 ? 1 : (table[c] >> set) & 1u;
    }
    return all;
}
constexpr auto set_tables = make_set_tables();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    if (byte >= 0x80) return true;
    return (table[byte] >> static_cast<int>(set)) & 1u;
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
    // `out` holds the encoding of everything before `run`; the bytes from `run` to `i` are plain
    // and still to be copied. "a b" appends "a", then "%20", then "b" as the tail.
    const SetTable& encoded = set_tables[static_cast<std::size_t>(set)];
    const auto* s = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t n = input.size();
    std::size_t run = 0;
    for (std::size_t i = 0;;) {
        // Most bytes need nothing: find the next one that does, four at a time.
        while (i + 4 <= n && !(encoded[s[i]] | encoded[s[i + 1]] | encoded[s[i + 2]] | encoded[s[i + 3]])) i += 4;
        while (i < n && !encoded[s[i]]) ++i;
        if (i == n) break;
        out.append(input.data() + run, i - run);
        const char enc[3] = {'%', hex_upper[s[i] >> 4], hex_upper[s[i] & 15]};
        out.append(enc, 3);
        run = ++i;
    }
    out.append(input.data() + run, n - run);
}

std::string percent_encode(std::string_view input, EncodeSet set) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        // Both digits must be there: a "%4" at the end of the input is copied as it is.
        if (c == '%' && i + 2 < input.size() &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(input[i + 2]))));
            // Decoded bytes are not looked at again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is ill-formed;
// `bad` receives the length of the maximal subpart to replace.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    // These bounds are narrowed for the second byte only; the loop widens them again after it.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // E0 with less than A0 would be an overlong form, ED with more than 9F a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        // F0 with less than 90 would be overlong, F4 with more than 8F lies beyond U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        // For E2 82 41 this leaves 2: the first two bytes are replaced together and 41 is read
        // afresh as "A".
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < input.size();) {
        if (static_cast<unsigned char>(input[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence(input, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string to_valid_utf8(std::string_view input) {
    std::string out;
    out.reserve(input.size() + 8);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < input.size();) {
        const std::size_t n = utf8_sequence(input, i, bad);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            // `bad` is at least 1, so the loop moves on after any ill-formed byte.
            i += bad;
        } else {
            out.append(input.data() + i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace tarnix::url
