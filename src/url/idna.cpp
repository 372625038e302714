/*
 * Converts a domain name with non-ASCII characters to its ASCII form. to_ascii decodes the UTF-8,
 * maps or drops each code point through the range table, normalizes the whole name to NFC, and
 * then checks and writes it label by label, using Punycode for labels that are not ASCII. A label
 * that already starts with "xn--" is decoded just to be checked and is then written unchanged.
 * Mapping must come before normalizing, and both before splitting, because they can change
 * characters and dots. The output is appended as the labels pass, so a failure can leave earlier
 * labels in the caller's string.
 */
#include "url/idna.hpp"

#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <vector>

#include "url/idna_table.hpp"

namespace tarnix::url::idna {
namespace {

// Finds the last range that starts at or below cp. The table must be sorted by first and begin at
// 0, otherwise r - 1 could point before it.
const Range& range_of(char32_t cp) {
    const Range* end = kRanges + kRangeCount;
    const Range* r = std::upper_bound(kRanges, end, cp, [](char32_t c, const Range& x) { return c < x.first; });
    return *(r - 1);
}

std::uint16_t classes_of(char32_t cp) { return range_of(cp).classes; }

// UTF-8 to code points; an ill-formed sequence is U+FFFD.
void decode_utf8(std::string_view in, std::u32string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // The ranges leave out 0xC0, 0xC1 and 0xF5 upward, which start no valid sequence; len then
        // stays 0 and the byte is replaced.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
        int got = 1;
        if (len) {
            // Stops at the first byte that is no continuation, so that byte is read again as a
            // start: E2 82 41 gives U+FFFD and then "A".
            for (; got < len && i + got < n && (s[i + got] & 0xC0) == 0x80; ++got) cp = (cp << 6) | (s[i + got] & 0x3F);
        }
        // min refuses overlong forms, such as E0 80 80 for zero; surrogates and values above
        // U+10FFFF are refused as well.
        if (!len || got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += std::max(got, 1);
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
}

bool all_below(std::u32string_view s, char32_t limit) {
    return std::all_of(s.begin(), s.end(), [limit](char32_t c) { return c < limit; });
}

// Fetched once and kept; ICU owns the instance, so it must not be closed. A failure is kept too,
// and text that needs the normalizer is then refused.
const UNormalizer2* nfc() {
    static const UNormalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* p = unorm2_getNFCInstance(&status);
        return U_FAILURE(status) ? nullptr : p;
    }();
    return n;
}

std::vector<UChar> to_utf16(std::u32string_view s) {
    std::vector<UChar> out;
    out.reserve(s.size() + 8);
    for (char32_t c : s) {
        if (c < 0x10000) {
            out.push_back(static_cast<UChar>(c));
        } else {
            out.push_back(static_cast<UChar>(U16_LEAD(c)));
            out.push_back(static_cast<UChar>(U16_TRAIL(c)));
        }
    }
    return out;
}

// Below U+0300 nothing decomposes or combines, so such text is in NFC already.
bool normalize_nfc(std::u32string& s) {
    if (all_below(s, 0x300)) return true;
    const UNormalizer2* n = nfc();
    if (!n) return false;
    std::vector<UChar> in = to_utf16(s);
    UErrorCode status = U_ZERO_ERROR;
    if (unorm2_isNormalized(n, in.data(), static_cast<int32_t>(in.size()), &status) && U_SUCCESS(status)) return true;
    // NFC makes UTF-16 text at most three times as long. A buffer that is too small would show up
    // as a failure status, not as cut text.
    std::vector<UChar> out(in.size() * 3 + 16);
    // ICU functions do nothing when they are handed a failed status, so an error from the check
    // above must be cleared first.
    status = U_ZERO_ERROR;
    int32_t len = unorm2_normalize(n, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &status);
    if (U_FAILURE(status)) return false;
    s.clear();
    // U16_NEXT moves i itself, by two units for a surrogate pair.
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U16_NEXT(out.data(), i, len, c);
        s.push_back(static_cast<char32_t>(c));
    }
    return true;
}

bool is_nfc(std::u32string_view s) {
    if (all_below(s, 0x300)) return true;
    const UNormalizer2* n = nfc();
    if (!n) return false;
    std::vector<UChar> in = to_utf16(s);
    UErrorCode status = U_ZERO_ERROR;
    UBool yes = unorm2_isNormalized(n, in.data(), static_cast<int32_t>(in.size()), &status);
    return U_SUCCESS(status) && yes;
}

bool starts_with_ace(std::u32string_view l) {
    return l.size() >= 4 && l[0] == 'x' && l[1] == 'n' && l[2] == '-' && l[3] == '-';
}

// The context rules for U+200C and U+200D.
bool joiners_ok(std::u32string_view l) {
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] != 0x200C && l[i] != 0x200D) continue;
        // A virama directly before it allows either joiner; U+200D has no other way to pass.
        if (i > 0 && (classes_of(l[i - 1]) & Virama)) continue;
        if (l[i] == 0x200D) return false;
        // U+200C may also stand between joining letters: looking past transparent characters,
        // there must be a left-joining one before it and a right-joining one after it.
        std::size_t j = i;
        while (j > 0 && (classes_of(l[j - 1]) & JoinTransparent)) --j;
        if (j == 0 || !(classes_of(l[j - 1]) & JoinLeft)) return false;
        std::size_t k = i + 1;
        while (k < l.size() && (classes_of(l[k]) & JoinTransparent)) ++k;
        if (k == l.size() || !(classes_of(l[k]) & JoinRight)) return false;
    }
    return true;
}

// The six conditions on a label of a bidi domain name.
bool bidi_ok(std::u32string_view l) {
    // Needs a label that is not empty, which label_ok ensures. The first character sets the
    // direction, and with it the classes allowed inside and at the end; trailing nonspacing marks
    // are skipped before the end is tested.
    const std::uint16_t first = classes_of(l[0]);
    const bool rtl = first & BidiRtl;
    if (!rtl && !(first & BidiLeft)) return false;
    const std::uint16_t allowed = rtl ? BidiRtlLabel : BidiLtrLabel;
    bool en = false, an = false;
    std::size_t end = l.size();
    for (char32_t c : l) {
        const std::uint16_t k = classes_of(c);
        if (!(k & allowed)) return false;
        en |= (k & BidiEn) != 0;
        an |= (k & BidiAn) != 0;
    }
    while (end > 0 && (classes_of(l[end - 1]) & BidiNsm)) --end;
    if (end == 0 || !(classes_of(l[end - 1]) & (rtl ? BidiRtlEnd : BidiLtrEnd))) return false;
    // A right-to-left label may hold digits of class EN or of class AN, but not both.
    return !(rtl && en && an);
}

// The bidi conditions hold for the labels that are right-to-left themselves (with a
// character of class R, AL or AN): "1" beside an Arabic label passes.
bool rtl_label(std::u32string_view l) {
    return std::any_of(l.begin(), l.end(), [](char32_t c) { return (classes_of(c) & BidiDomain) != 0; });
}

bool label_ok(std::u32string_view l, bool decoded) {
    // Empty labels pass, so doubled and trailing dots survive the conversion.
    if (l.empty()) return true;
    if (decoded) {
        // Needed just for decoded labels: the others come from text that is already normalized and
        // split at its dots, while Punycode can hide any code point.
        if (!is_nfc(l) || starts_with_ace(l) || l.find(U'.') != std::u32string_view::npos) return false;
    }
    if (classes_of(l[0]) & Mark) return false;
    for (char32_t c : l) {
        const std::uint8_t st = range_of(c).status;
        // Mapped and ignored code points are gone from a mapped label, but a decoded one can still
        // contain them and is refused here.
        if (st != Valid && st != Deviation) return false;
    }
    if (!joiners_ok(l)) return false;
    return !rtl_label(l) || bidi_ok(l);
}

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72,
                        kInitialN = 128;

// Picks the bias for the next number from the size of the last delta. points counts the characters
// including the new one, so it is not zero. Encoder and decoder must pass the same values in the
// same order, or they disagree about where each number ends.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

int digit_value(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    return -1;
}

}  // namespace

// Appends the ASCII characters, a "-" if there were any, and then one number for each remaining
// character in order of code point. For U+00FC alone, delta is 252 - 128 = 124, written as the
// digits 19, 3, 0, which is "tda". A failure means that delta would overflow.
bool punycode_encode(std::u32string_view input, std::string& out) {
    std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    std::size_t basic = 0;
    for (char32_t c : input) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    std::size_t handled = basic;
    if (basic > 0) out.push_back('-');
    while (handled < input.size()) {
        // One above the highest code point. Some character at or above n is still left, so the
        // search below replaces it.
        char32_t m = 0x10FFFF + 1;
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        // Raising n to m skips m - n code points, each with handled + 1 places for insertion. The
        // sum is formed in 64 bits so that the test sees an overflow.
        const std::uint64_t step = std::uint64_t{m - n} * (handled + 1);
        if (delta + step > UINT32_MAX) return false;
        delta += static_cast<std::uint32_t>(step);
        n = m;
        for (char32_t c : input) {
            // Each smaller character is one more insertion place passed before the next occurrence
            // of n.
            if (c < n && ++delta == 0) return false;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                // The threshold is k - bias held between 1 and 26; the subtraction is reached only
                // for k above bias, so it cannot wrap. A digit below its threshold ends the
                // number.
                const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                if (q < t) break;
                out.push_back(digit_char(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            out.push_back(digit_char(q));
            bias = adapt(delta, static_cast<std::uint32_t>(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        // All characters up to n are written now; step over the place after the last one and go on
        // with the next code point.
        ++delta;
        ++n;
    }
    return true;
}

bool punycode_decode(std::string_view input, std::u32string& out) {
    out.clear();
    std::size_t start = 0;
    // The last hyphen separates the plain characters from the numbers, so earlier hyphens belong
    // to the label. Without one, the whole input is numbers.
    if (const std::size_t dash = input.rfind('-'); dash != std::string_view::npos) {
        for (std::size_t i = 0; i < dash; ++i) {
            if (static_cast<unsigned char>(input[i]) >= 0x80) return false;
            out.push_back(static_cast<unsigned char>(input[i]));
        }
        start = dash + 1;
    }
    std::uint32_t n = kInitialN, bias = kInitialBias;
    std::uint64_t i = 0;
    for (std::size_t in = start; in < input.size();) {
        const std::uint64_t old_i = i;
        std::uint64_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= input.size()) return false;
            const int d = digit_value(input[in++]);
            if (d < 0) return false;
            // i and w stay within 32 bits between rounds and d is at most 35, so the 64-bit
            // product cannot overflow before the tests.
            i += static_cast<std::uint64_t>(d) * w;
            if (i > UINT32_MAX) return false;
            const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            if (static_cast<std::uint32_t>(d) < t) break;
            w *= kBase - t;
            if (w > UINT32_MAX) return false;
        }
        const auto points = static_cast<std::uint32_t>(out.size() + 1);
        // old_i is 0 in the first round alone, since ++i below makes it at least 1 later. The
        // encoder marks the same round with handled == basic.
        bias = adapt(static_cast<std::uint32_t>(i - old_i), points, old_i == 0);
        if (n + i / points > 0x10FFFF) return false;
        // i counts places across code points: the quotient moves n forward, the remainder is the
        // position. "tda" gives i = 19 + 3 * 35 = 124, so n = 252 at position 0.
        n += static_cast<std::uint32_t>(i / points);
        i %= points;
        if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF)) return false;
        // The remainder is at most the current length, so inserting at the very end is valid.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), n);
        ++i;
    }
    return true;
}

std::optional<ParseError> to_ascii(std::string& out, std::string_view domain) {
    std::u32string input;
    input.reserve(domain.size());
    decode_utf8(domain, input);
    // 1. Map.
    std::u32string mapped;
    mapped.reserve(input.size());
    for (char32_t c : input) {
        const Range& r = range_of(c);
        switch (r.status) {
        case Valid:
        case Deviation: mapped.push_back(c); break;
        case Mapped: mapped.append(kMappings + r.mapping_offset, r.mapping_length); break;
        case Ignored: break;
        default: return ParseError::IdnaError;  // any error refuses the name
        }
    }
    // 2. Normalize.
    if (!normalize_nfc(mapped)) return ParseError::IdnaError;
    // 3. Break; 4. convert and validate; 5. to ASCII.
    std::u32string decoded;
    std::string ascii;
    const std::u32string_view all(mapped);
    for (std::size_t at = 0;;) {
        const std::size_t dot = all.find(U'.', at);
        const std::u32string_view label = all.substr(at, dot == std::u32string_view::npos ? dot : dot - at);
        // at is 0 for the first label alone, so each later label is preceded by its dot, even when
        // it is empty.
        if (at) out.push_back('.');
        if (starts_with_ace(label)) {
            // Kept as it is when it decodes to a label that passes on its own.
            if (!all_below(label, 0x80)) return ParseError::IdnaError;
            ascii.clear();
            for (char32_t c : label.substr(4)) ascii.push_back(static_cast<char>(c));
            // A label that decodes to nothing or to plain ASCII is refused, as it needs no
            // encoding: "xn--abc-" would be a second spelling of "abc".
            if (!punycode_decode(ascii, decoded) || decoded.empty() || all_below(decoded, 0x80) ||
                !label_ok(decoded, true))
                return ParseError::IdnaError;
            for (char32_t c : label) out.push_back(static_cast<char>(c));
        } else {
            if (!label_ok(label, false)) return ParseError::IdnaError;
            if (all_below(label, 0x80)) {
                for (char32_t c : label) out.push_back(static_cast<char>(c));
            } else {
                // punycode_encode appends behind the prefix, and plain letters come first: U+00FC
                // between "b" and "cher" gives "xn--bcher-kva".
                out += "xn--";
                if (!punycode_encode(label, out)) return ParseError::IdnaError;
            }
        }
        if (dot == std::u32string_view::npos) break;
        at = dot + 1;
    }
    return std::nullopt;
}

}  // namespace tarnix::url::idna
