/*
 * Turns the host text of a URL into its serialized form and, for addresses, its numeric value. In
 * append_host brackets lead to the IPv6 parser, opaque text is checked and percent-encoded, and
 * other text is percent-decoded, converted to ASCII and tested for a numeric last label, which
 * sends it to the IPv4 parser. That test must come after the conversion, so that escaped digits
 * count too. Text goes straight into the caller's string, while parse_host and domain_to_ascii
 * work on a local string and drop it on failure.
 */
#include "url/host.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "url/char_class.hpp"
#include "url/idna.hpp"
#include "url/percent_encode.hpp"

namespace tarnix::url {
namespace {

// The IPv4 number parser: the value, or none; `big` is set above 2^32.
bool parse_ipv4_number(std::string_view s, std::uint64_t& value) {
    if (s.empty()) return false;
    int radix = 10;
    // Only the prefix is removed here, so "0x" leaves no digits and counts as 0. A lone "0" stays
    // decimal, and "08" fails because 8 is no octal digit.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    value = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        int d;
        if (radix == 16) {
            if (!is_ascii_hex_digit(c)) return false;
            d = hex_value(c);
        } else if (c >= '0' && c < '0' + radix) {
            d = c - '0';
        } else {
            return false;
        }
        // Saturate: anything this large is refused later anyway.
        if (value <= (std::uint64_t{1} << 40)) value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    }
    return true;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) { return chars::table[c] & chars::ForbiddenHost; }

bool is_forbidden_domain_code_point(unsigned char c) { return chars::table[c] & chars::ForbiddenDomain; }

// True when the last label, after one trailing dot is dropped, is all digits or a number
// parse_ipv4_number accepts, such as "0x1f". Such a host must then parse as IPv4 or be refused; it
// does not fall back to being a domain.
bool ends_in_a_number(std::string_view input) {
    if (input.empty()) return false;
    std::string_view s = input;
    if (s.back() == '.') s.remove_suffix(1);
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    // Both forms below start with a digit.
    if (last.empty() || !is_ascii_digit(last[0])) return false;
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        // Digits alone are enough, even when they are no valid number: "08" answers true here, and
        // parse_ipv4 then refuses the host.
        if (digits) return true;
    }
    std::uint64_t v;
    return parse_ipv4_number(last, v);
}

// Takes one to four parts, of which the last fills all the bytes the others leave. "1.2.3" is 1 <<
// 24, plus 2 << 16, plus 3 in the low two bytes: 0x01020003. An empty part, as in "1..2", fails in
// parse_ipv4_number.
Parsed<std::uint32_t> parse_ipv4(std::string_view input) {
    std::uint64_t numbers[4];
    std::size_t count = 0;
    std::string_view s = input;
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the write, as numbers has room for four parts.
        if (count == 4) return ParseError::InvalidIpv4Address;
        if (!parse_ipv4_number(part, numbers[count])) return ParseError::InvalidIpv4Address;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return ParseError::InvalidIpv4Address;
    }
    // The last part has 5 - count bytes: below 2^32 when it stands alone, below 256 when it is the
    // fourth. This also catches the saturated values, and it keeps the sum below within 32 bits.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return ParseError::InvalidIpv4Address;
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// Fills the pieces from the left and notes in compress the index just after the "::" gap; the
// pieces behind the gap are moved to the right end afterwards. The input comes without brackets.
Parsed<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    constexpr ParseError fail = ParseError::InvalidIpv6Address;
    // Reading past the end gives -1, which equals no byte, so the look-ahead below needs no bounds
    // checks.
    auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail;
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        // Keeps address[piece] in range: a ninth piece, or a "::" after eight pieces, fails here.
        if (piece == 8) return fail;
        if (at(p) == ':') {
            // A second "::" would leave the lengths of both gaps open.
            if (compress != -1) return fail;
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<unsigned char>(at(p)))) {
            value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return fail;
            // The digits were read as hexadecimal; go back and read them again as the first
            // decimal number of an embedded IPv4 address.
            p -= static_cast<std::size_t>(length);
            // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return fail;
            int seen = 0;
            while (at(p) != -1) {
                int v4 = -1;
                if (seen > 0) {
                    if (at(p) == '.' && seen < 4) ++p;
                    else return fail;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return fail;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const int number = at(p) - '0';
                    // A first digit of 0 must be the whole number: any digit after it fails, so
                    // "01" is refused while "0" passes.
                    if (v4 == -1) v4 = number;
                    else if (v4 == 0) return fail;
                    else v4 = v4 * 10 + number;
                    if (v4 > 255) return fail;
                    ++p;
                }
                // Two numbers share one piece: 1 and then 2 give 0x0102. The index moves on after
                // the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return fail;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:" fails. In "1::" the second
            // colon is still there and is handled at the top of the loop.
            if (at(p) == -1) return fail;
        } else if (at(p) != -1) {
            return fail;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // For "1::2" the loop ends with piece 3, compress 2 and the value 2 at index 2. One swap
    // brings it to index 7 and leaves a zero in its place.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    out.reserve(15);
    for (int i = 3; i >= 0; --i) {
        const unsigned n = (address >> (8 * i)) & 0xFF;
        if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
        // The remainder drops the hundreds: 105 gives 1, then 10 % 10 = 0, then 5.
        if (n >= 10) out.push_back(static_cast<char>('0' + (n / 10) % 10));
        out.push_back(static_cast<char>('0' + n % 10));
        if (i) out.push_back('.');
    }
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of at least two zero pieces.
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        // best starts at 1, so a single zero piece is not shortened, and the strict comparison
        // keeps the first of two equally long runs.
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(39);
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        // Skips the rest of the run that "::" stands for; the first nonzero piece ends the
        // skipping, so later zeros are written.
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // Behind another piece one colon is already written, so one more completes the "::";
            // at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned v = a[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 15;
            // Leading zeros are dropped, but the last digit is written in any case, so a zero
            // piece gives "0".
            if (d || started || shift == 0) {
                out.push_back(hex[d]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    return out;
}

namespace {

// Appends the ASCII form of `domain` to `out`; on failure `out` may hold a
// partial result, which the caller drops.
std::optional<ParseError> append_domain_to_ascii(std::string& out, std::string_view domain) {
    // The classes of all bytes are gathered with OR, so one pass answers several questions about
    // the whole name.
    std::uint8_t seen = 0;
    for (char c : domain) seen |= chars::of(c);
    const std::size_t start = out.size();
    if (!(seen & chars::NonAscii)) {
        // An ASCII name is only lower-cased, "xn--" labels that do not decode included:
        // the web has such names, so IDNA's verdict on them is not a failure.
        out.append(domain);
        if (seen & chars::Upper) {
            for (std::size_t i = start; i < out.size(); ++i) {
                if (chars::of(out[i]) & chars::Upper) out[i] = static_cast<char>(out[i] + 32);
            }
        }
    } else {
        if (auto e = idna::to_ascii(out, domain)) return e;
        // The input's classes no longer apply: mapping can produce other characters, so the
        // forbidden check must look at the converted text. Bytes before start belong to the caller
        // and are left out.
        seen = 0;
        for (std::size_t i = start; i < out.size(); ++i) seen |= chars::of(out[i]);
    }
    // Reached with an empty name, or with one whose characters were all ignored by the mapping.
    if (out.size() == start) return ParseError::EmptyHost;
    if (seen & chars::ForbiddenDomain) return ParseError::InvalidDomainCharacter;
    return std::nullopt;
}

}  // namespace

Parsed<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    if (auto e = append_domain_to_ascii(out, domain)) return *e;
    return out;
}

Parsed<HostInfo> append_host(std::string& out, std::string_view input, bool is_opaque) {
    HostInfo info;
    if (!input.empty() && input.front() == '[') {
        // The first test also refuses a lone "[", whose last character is the bracket itself.
        if (input.back() != ']' || input.size() < 2) return ParseError::InvalidIpv6Address;
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return v6.error();
        info.kind = HostKind::Ipv6;
        info.ipv6 = *v6;
        out.push_back('[');
        out += serialize_ipv6(*v6);
        out.push_back(']');
        return info;
    }
    if (is_opaque) {
        for (char c : input) {
            // "%" is in the forbidden domain set but not in this one, so escapes in an opaque host
            // pass and are not decoded.
            if (chars::of(c) & chars::ForbiddenHost) return ParseError::InvalidDomainCharacter;
        }
        info.kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
        percent_encode_append(out, input, EncodeSet::C0Control);
        return info;
    }
    if (input.empty()) return ParseError::EmptyHost;
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        // domain points into decoded, which therefore lives outside this block.
        domain = decoded;
    }
    const std::size_t start = out.size();
    if (auto e = append_domain_to_ascii(out, domain)) return *e;
    const std::string_view ascii = std::string_view(out).substr(start);
    if (ends_in_a_number(ascii)) {
        auto v4 = parse_ipv4(ascii);
        if (!v4) return v4.error();
        info.kind = HostKind::Ipv4;
        info.ipv4 = *v4;
        // ascii is a view into out, so it must be parsed before the typed form is cut off and
        // replaced. "0x7f.1" ends up as the dotted form of 0x7F000001.
        out.resize(start);
        out += serialize_ipv4(*v4);
        return info;
    }
    info.kind = HostKind::Domain;
    return info;
}

Parsed<Host> parse_host(std::string_view input, bool is_opaque) {
    Host host;
    auto info = append_host(host.text, input, is_opaque);
    if (!info) return info.error();
    host.kind = info->kind;
    host.ipv4 = info->ipv4;
    host.ipv6 = info->ipv6;
    return host;
}

}  // namespace tarnix::url
