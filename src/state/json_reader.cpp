/*
 * Reads JSON text in one forward pass over a borrowed buffer, so the text must outlive the reader,
 * and turns failures into messages with a line and column. The container steps and whole-value
 * readers share one cursor, one depth counter, one scratch buffer for strings with escapes and one
 * error slot. Container readers call enter, then next_key or next_element until it returns 0, then
 * leave and end_map or end_seq. After a failure the cursor stays where reading stopped, and the
 * reader is not meant to go on. The text helpers at the top word found values the same way whether
 * they come from raw text or from a finished JSON value.
 */
#include "state/json_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "state/json_string_class.hpp"
#include "util/utf8.hpp"

namespace tarnix::state {

namespace {

// The end-of-input texts name what was still open. After a comma, next_key and next_element use
// the value text instead, so "[1," ends with this one and "[1" with the list one.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is no hex digit, which decode_hex uses to spot a bad escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Does not check the code point: callers must keep surrogates and values above 0x10FFFF out.
// U+00E9, for example, becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void push_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at p (0 when invalid).
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end, std::uint32_t* cp_out = nullptr) {
    // Reads a byte at once, so p must be before end. The lead bytes 0xC0 and 0xC1 fall through to
    // invalid because they could only start overlong forms, and those above 0xF4 because they
    // would pass 0x10FFFF.
    const unsigned char c = *p;
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
        if (cp_out) *cp_out = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid, and this test also keeps the loop
    // below from reading past end.
    if (static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range, which the lead byte
    // alone does not rule out. The bytes ED A0 80 decode to 0xD800 and so give 0.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp_out) *cp_out = cp;
    return n;
}

// Whether a found string shows a code point escaped, as "\u{..}".
bool shown_escaped(std::uint32_t cp) {
    // ASCII is settled before the Unicode lookups. This keeps the ordinary space readable, while
    // other space separators such as U+00A0 are escaped by the switch below.
    if (cp < 0x80) return cp < 0x20 || cp == 0x7F;
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return true;
    default: return false;
    }
}

// Whether the out-of-range decimal number in [p, end) is too large (not too small).
bool magnitude_too_large(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    long long int_digits = 0;
    bool nonzero_int = false;
    long long leading_fraction_zeros = 0;
    bool nonzero_fraction = false;
    while (p < end && is_digit(*p)) {
        // Leading zeros do not count as digits, so "007" has one integer digit.
        if (*p != '0' || nonzero_int) {
            nonzero_int = true;
            ++int_digits;
        }
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            if (!nonzero_fraction) {
                if (*p == '0')
                    ++leading_fraction_zeros;
                else
                    nonzero_fraction = true;
            }
            ++p;
        }
    }
    long long exp = 0;
    bool exp_negative = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) exp_negative = *p++ == '-';
        while (p < end && is_digit(*p)) {
            // Stops growing once the exponent has reached a billion, so a very long run of digits
            // cannot overflow it, while its sign and rough size still decide the result.
            if (exp < 1'000'000'000) exp = exp * 10 + (*p - '0');
            ++p;
        }
    }
    if (exp_negative) exp = -exp;
    // The place of the first nonzero digit relative to the decimal point. "1e400" gives 1 + 400 =
    // 401, too large; "0.001e-400" gives -2 - 400 = -402, too small.
    const long long magnitude = nonzero_int ? int_digits + exp : -leading_fraction_zeros + exp;
    return magnitude > 0;
}

}  // namespace

// ---- texts -------------------------------------------------------------------

std::string format_float_plain(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // The scientific form keeps the text short whatever the exponent, so it fits the buffer; the
    // code below then moves the decimal point itself.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out += '-';
        i = 1;
    }
    std::string digits;
    const std::size_t e = sci.find('e');
    for (std::size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits += sci[k];
    // The text after 'e' always has a sign, as in "+03", which atoi accepts.
    const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
    if (exp >= 0) {
        // Digits before the decimal point. 1000.0 arrives as "1e+03", so int_len is 4 and three
        // zeros are added, giving "1000.0". 1234.5 has five digits, more than 4, and is split into
        // "1234" and "5".
        const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    } else {
        out += "0.";
        // The first digit of a number with exponent -4 is the fourth decimal, so three zeros go
        // before it: "1e-04" becomes "0.0001".
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    }
    return out;
}

std::string describe_float(double value) { return fmt::format("floating point `{}`", format_float_plain(value)); }

std::string describe_string(std::string_view whole) {
    // Only the start of a long text is quoted back.
    constexpr std::size_t quoted_bytes = 200;
    const bool cut = whole.size() > quoted_bytes;
    // The shortened text needs an owner that lives as long as the view s below; an uncut text is
    // viewed in place without a copy.
    const std::string head = cut ? cut_for_message(whole, quoted_bytes) : std::string();
    std::string_view s = cut ? std::string_view(head) : whole;
    std::string out = "string \"";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        std::uint32_t cp = 0xFFFD;
        std::size_t n = utf8_sequence(p, end, &cp);
        // An invalid byte is shown as U+FFFD and skipped alone, so the valid text after it is
        // still quoted and the loop always moves on.
        if (n == 0) {
            cp = 0xFFFD;
            n = 1;
        }
        switch (cp) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (shown_escaped(cp))
                out += fmt::format("\\u{{{:x}}}", cp);
            else
                push_utf8(out, cp);
        }
        p += n;
    }
    out += '"';
    return out;
}

std::string describe_json(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null:
    case T::discarded: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Signed and unsigned integers are read through their own 64-bit type, since one type could
    // not hold both ranges.
    case T::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case T::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case T::number_float: return describe_float(value.get<double>());
    case T::string: return describe_string(value.get_ref<const std::string&>());
    case T::array:
    case T::binary: return "sequence";
    case T::object: return "map";
    }
    return "null";
}

std::string JsonNumber::describe() const {
    // Only the field that belongs to kind is meaningful; the others keep their defaults.
    switch (kind) {
    case Kind::Unsigned: return fmt::format("integer `{}`", u);
    case Kind::Signed: return fmt::format("integer `{}`", i);
    case Kind::Float: return describe_float(f);
    }
    return {};
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length_message(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field_message(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field_message(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

// ---- errors ------------------------------------------------------------------

TextReader::TextReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

JsonError TextReader::error() const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    // An error that has no fixed position yet is placed at the current cursor, so its place would
    // still move with further reading.
    const std::size_t at = positioned_ ? error_offset_ : offset();
    // Lines are counted only when an error is asked for, which spares the reading path that work.
    // The offset is the number of bytes up to and including the reported one, so the difference is
    // a 1-based column. If that last byte is a newline, the result is column 0 of the next line.
    for (std::size_t k = 0; k < at; ++k) {
        if (begin_[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return JsonError{message_, line, at - line_start};
}

bool TextReader::fail_peek(std::string_view message) {
    if (!has_error_) {
        has_error_ = true;
        positioned_ = true;
        // Counts the unread byte as if it had been read, so the column lands on it. In "[1 x" the
        // cursor is at offset 3 and the error is at column 4. At the end of the input there is no
        // such byte, and the column is that of the last one.
        error_offset_ = p_ < end_ ? offset() + 1 : offset();
        message_ = message;
    }
    return false;
}

bool TextReader::fail_here(std::string_view message) {
    if (!has_error_) {
        has_error_ = true;
        positioned_ = true;
        // Uses the offset as it stands, so a caller that wants to blame a byte must step past it
        // first.
        error_offset_ = offset();
        message_ = message;
    }
    return false;
}

bool TextReader::fail(std::string message) {
    if (!has_error_) {
        has_error_ = true;
        positioned_ = false;
        message_ = std::move(message);
    }
    return false;
}

void TextReader::fix_position() {
    // Does nothing when there is no error or when the error already has a place, so a second call
    // cannot move it.
    if (has_error_ && !positioned_) {
        positioned_ = true;
        error_offset_ = offset();
    }
}

bool TextReader::fail_invalid_type(std::string_view expected) {
    // The end of the input is mapped to a zero byte, which leads to the default branch and its
    // "expected value" error.
    const char c = p_ < end_ ? *p_ : '\0';
    std::string found;
    switch (c) {
    case 'n':
        ++p_;
        // A broken token wins over the wrong type: "nulx" reports the syntax error from
        // parse_ident, and no type error is recorded.
        if (!parse_ident("ull")) return false;
        found = "null";
        break;
    case 't':
        ++p_;
        if (!parse_ident("rue")) return false;
        found = "boolean `true`";
        break;
    case 'f':
        ++p_;
        if (!parse_ident("alse")) return false;
        found = "boolean `false`";
        break;
    case '-':
    // Case ranges are a GNU extension that GCC and Clang accept.
    case '0' ... '9': {
        JsonNumber n;
        if (!parse_number(n)) return false;
        found = n.describe();
        break;
    }
    case '"': {
        ++p_;
        std::string_view s;
        if (!parse_str(s)) return false;
        found = describe_string(s);
        break;
    }
    // An array or object is described from its bracket alone, without reading it, so the error is
    // placed just before the bracket.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return fail_peek(kExpectedValue);
    }
    fail(invalid_type_message(found, expected));
    fix_position();
    return false;
}

// ---- bytes and tokens --------------------------------------------------------

bool TextReader::peek_ws(char& c) {
    while (p_ < end_) {
        const char b = *p_;
        if (b != ' ' && b != '\n' && b != '\t' && b != '\r') {
            // The byte is returned but stays unread, so callers decide whether to consume it or to
            // blame it with fail_peek.
            c = b;
            return true;
        }
        ++p_;
    }
    return false;
}

bool TextReader::parse_ident(const char* rest) {
    for (; *rest; ++rest) {
        if (p_ == end_) return fail_here(kEofValue);
        // The byte is consumed before the comparison, so a mismatch is reported at the wrong byte
        // itself: column 4 for "nulx".
        if (*p_++ != *rest) return fail_here("expected ident");
    }
    return true;
}

bool TextReader::check_utf8() {
    const auto* p = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t n = utf8_sequence(p, reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) {
        // Only the lead byte is stepped over, so the error is placed on it even when a later byte
        // made the sequence invalid.
        ++p_;
        return fail_here("invalid unicode code point");
    }
    p_ += n;
    return true;
}

bool TextReader::decode_hex(std::uint16_t& out) {
    // With fewer than four bytes left the rest is taken as read, which places the error at the
    // very end of the input.
    if (end_ - p_ < 4) {
        p_ = end_;
        return fail_here(kEofString);
    }
    int v = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        const int h = hex_value(p_[k]);
        // A bad digit does not stop the loop: all four bytes are consumed first, so the error
        // always falls on the last of them.
        if (h < 0) ok = false;
        v = v * 16 + (h < 0 ? 0 : h);
    }
    p_ += 4;
    if (!ok) return fail_here("invalid escape");
    out = static_cast<std::uint16_t>(v);
    return true;
}

bool TextReader::parse_escape(std::string& out) {
    if (p_ == end_) return fail_here(kEofString);
    switch (*p_++) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return fail_here("invalid escape");
    }
    // JSON escapes hold 16 bits, so a character beyond 0xFFFF needs two of them. Only valid code
    // points get as far as push_utf8.
    std::uint16_t n;
    if (!decode_hex(n)) return false;
    // A trailing surrogate cannot come first; it is refused with the same text as an unpaired
    // leading one.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
        push_utf8(out, n);
        return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (const char want : {'\\', 'u'}) {
        if (p_ == end_) return fail_here(kEofString);
        if (*p_++ != want) return fail_here("unexpected end of hex escape");
    }
    std::uint16_t n2;
    if (!decode_hex(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    push_utf8(out, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
}

bool TextReader::parse_str(std::string_view& out) {
    // Start marks the beginning of the run that has not been copied yet. A string without escapes
    // is returned as a view into the input and never touches scratch_.
    const char* start = p_;
    bool copied = false;
    for (;;) {
        while (p_ < end_ && kJsonStringClass[static_cast<unsigned char>(*p_)] == 0) ++p_;
        if (p_ == end_) return fail_here(kEofString);
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            if (copied) {
                scratch_.append(start, p_);
                out = scratch_;
            } else {
                out = std::string_view(start, static_cast<std::size_t>(p_ - start));
            }
            ++p_;
            return true;
        }
        if (c == '\\') {
            // The buffer is cleared only at the first escape and kept for the later ones in the
            // same string, so the pieces add up.
            if (!copied) {
                scratch_.clear();
                copied = true;
            }
            scratch_.append(start, p_);
            ++p_;
            if (!parse_escape(scratch_)) return false;
            // The next run starts after the escape. For a\nb, "a" is copied, then the newline is
            // added, and "b" follows at the closing quote.
            start = p_;
        } else if (c >= 0x80) {
            // Valid multi-byte text stays part of the current run, so it is checked here but not
            // copied separately.
            if (!check_utf8()) return false;
        } else {
            // Any other byte that stops the scan is taken as a control character, and stepping
            // past it puts the error on that byte.
            ++p_;
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

bool TextReader::skip_str() {
    for (;;) {
        while (p_ < end_ && kJsonStringClass[static_cast<unsigned char>(*p_)] == 0) ++p_;
        if (p_ == end_) return fail_here(kEofString);
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c == '\\') {
            ++p_;
            if (p_ == end_) return fail_here(kEofString);
            switch (*p_++) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': break;
            case 'u': {
                std::uint16_t ignored;
                if (!decode_hex(ignored)) return false;
                break;
            }
            default: return fail_here("invalid escape");
            }
        } else if (c >= 0x80) {
            if (!check_utf8()) return false;
        } else {
            // Unlike a read string, a skipped one stops before the control byte.
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

bool TextReader::parse_number(JsonNumber& out) {
    const char* start = p_;
    // Reads a byte at once: the caller must have seen '-' or a digit here.
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return fail_here(kEofValue);
    const char first = *p_++;
    std::uint64_t significand = 0;
    bool is_float = false;
    if (first == '0') {
        // A leading zero must stand alone, so "01" fails at the 1.
        if (p_ < end_ && is_digit(*p_)) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (p_ < end_ && is_digit(*p_)) {
            const auto d = static_cast<std::uint64_t>(*p_ - '0');
            if (!is_float) {
                // Tests for overflow before multiplying. With 1844674407370955161 read so far, a
                // next digit of 5 still fits and gives the largest 64-bit value, while 6 does not.
                if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
                    is_float = true;  // too long for an integer: read as a float
                else
                    significand = significand * 10 + d;
            }
            // Digits past the integer range are still consumed, because from_chars later reads the
            // whole text again from start.
            ++p_;
        }
    } else {
        return fail_here(kInvalidNumber);
    }
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        const char* digits = p_;
        while (p_ < end_ && is_digit(*p_)) ++p_;
        // At least one digit must follow the point, so "1." is refused.
        if (p_ == digits) return fail_peek(p_ < end_ ? kInvalidNumber : kEofValue);
        is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        bool negative_exponent = false;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negative_exponent = *p_++ == '-';
        if (p_ == end_) return fail_here(kEofValue);
        if (!is_digit(*p_)) {
            ++p_;
            return fail_here(kInvalidNumber);
        }
        // An exponent past the 32-bit range is out of range where it gets there,
        // unless it makes the number vanish.
        const bool nonzero = std::any_of(start, p_, [](char c) { return c >= '1' && c <= '9'; });
        // At this point the cursor is at the first exponent digit, so nonzero looks at the digits
        // before the exponent only. "0e99999999999" is therefore not stopped in the loop.
        std::int64_t exponent = 0;
        bool overflowed = false;
        while (p_ < end_ && is_digit(*p_)) {
            // The value is frozen once it has passed the 32-bit limit, so the 64-bit variable
            // cannot overflow however many digits follow.
            exponent = overflowed ? exponent : exponent * 10 + (*p_ - '0');
            ++p_;
            if (!overflowed && exponent > std::numeric_limits<std::int32_t>::max()) {
                overflowed = true;
                if (!negative_exponent && nonzero) return fail_here("number out of range");
            }
        }
        is_float = true;
    }
    if (!is_float) {
        if (!negative) {
            out.kind = JsonNumber::Kind::Unsigned;
            out.u = significand;
            return true;
        }
        // -0 and integers below the signed range are floats.
        if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
            out.kind = JsonNumber::Kind::Signed;
            // Subtracting from zero in unsigned arithmetic wraps to the right bit pattern, which
            // also covers 2^63, whose negative is the smallest 64-bit integer and has no positive
            // counterpart.
            out.i = static_cast<std::int64_t>(0 - significand);
            return true;
        }
    }
    double value = 0;
    const auto res = std::from_chars(start, p_, value);
    // from_chars reports too large and too small alike and leaves value unchanged, so the text is
    // examined to tell them apart. A vanishing number becomes zero with its sign kept.
    if (res.ec == std::errc::result_out_of_range) {
        if (magnitude_too_large(start, p_)) return fail_here("number out of range");
        value = negative ? -0.0 : 0.0;
    }
    // With this check, a number returned as Float is always finite.
    if (std::isinf(value)) return fail_here("number out of range");
    out.kind = JsonNumber::Kind::Float;
    out.f = value;
    return true;
}

bool TextReader::skip_number() {
    // At '-' or the first digit; the grammar only, no value.
    if (*p_ == '-') ++p_;
    // Unlike parse_number, a number cut short while skipping is reported as invalid and not as an
    // early end of input. Since no value is formed, "1e999" passes here although parse_number
    // refuses it.
    if (p_ == end_) return fail_here(kInvalidNumber);
    const char first = *p_;
    if (first == '0') {
        ++p_;
        if (p_ < end_ && is_digit(*p_)) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        ++p_;
        while (p_ < end_ && is_digit(*p_)) ++p_;
    } else {
        ++p_;
        return fail_here(kInvalidNumber);
    }
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        const char* digits = p_;
        while (p_ < end_ && is_digit(*p_)) ++p_;
        if (p_ == digits) return fail_peek(kInvalidNumber);
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_) return fail_here(kInvalidNumber);
        if (!is_digit(*p_++)) return fail_here(kInvalidNumber);
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    return true;
}

// ---- containers --------------------------------------------------------------

bool TextReader::enter() {
    // The counter starts at max_depth + 1, so 127 open levels leave 1 and the next one reaches 0
    // and fails. The bracket is still unread, which puts the error on it.
    if (--depth_left_ == 0) return fail_peek("recursion limit exceeded");
    return true;
}

int TextReader::next_key(bool& first, std::string_view& key) {
    char c;
    // The comma operator records the error and then yields -1 as the result; the same form is used
    // throughout next_key and next_element.
    if (!peek_ws(c)) return fail_peek(kEofObject), -1;
    if (c == '}') return 0;
    // A comma is accepted only after a member. In "{," first is still true, so the comma stays
    // unread and is refused below as something that is not a key.
    if (c == ',' && !first) {
        ++p_;
        if (!peek_ws(c)) return fail_peek(kEofValue), -1;
    } else if (first) {
        first = false;
    } else {
        return fail_peek("expected `,` or `}`"), -1;
    }
    if (c == '"') {
        ++p_;
        // The key may be a view into scratch_, so it must be used or copied before another string
        // is read.
        return parse_str(key) ? 1 : -1;
    }
    // Reached only after a comma, since a '}' in any other place has already returned 0.
    if (c == '}') return fail_peek(kTrailingComma), -1;
    return fail_peek("key must be a string"), -1;
}

bool TextReader::parse_colon() {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofObject);
    if (c != ':') return fail_peek("expected `:`");
    ++p_;
    return true;
}

bool TextReader::end_map() {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofObject);
    if (c == '}') {
        ++p_;
        return true;
    }
    // Matters to callers that stop before next_key has returned 0; after a 0 the next byte is the
    // closing brace.
    return fail_peek(c == ',' ? kTrailingComma : kTrailingCharacters);
}

int TextReader::next_element(bool& first) {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofList), -1;
    if (c == ']') return 0;
    if (c == ',' && !first) {
        ++p_;
        if (!peek_ws(c)) return fail_peek(kEofValue), -1;
    } else if (first) {
        first = false;
    } else {
        return fail_peek("expected `,` or `]`"), -1;
    }
    // An element must follow the comma, so "[1,]" fails here. The element itself is not checked or
    // consumed: that is left to whoever reads it.
    if (c == ']') return fail_peek(kTrailingComma), -1;
    return 1;
}

bool TextReader::end_seq() {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofList);
    if (c == ']') {
        ++p_;
        return true;
    }
    if (c == ',') {
        // The comma is consumed before looking further, so the error falls on the byte after it,
        // unlike in end_map.
        ++p_;
        const bool more = peek_ws(c);
        return fail_peek(more && c == ']' ? kTrailingComma : kTrailingCharacters);
    }
    return fail_peek(kTrailingCharacters);
}

bool TextReader::end() {
    char c;
    if (peek_ws(c)) return fail_peek(kTrailingCharacters);
    return true;
}

// ---- whole values ------------------------------------------------------------

bool TextReader::skip_value() {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofValue);
    switch (c) {
    case 'n': ++p_; return parse_ident("ull");
    case 't': ++p_; return parse_ident("rue");
    case 'f': ++p_; return parse_ident("alse");
    case '-':
    case '0' ... '9': return skip_number();
    case '"': ++p_; return skip_str();
    case '[': {
        // The nesting limit also bounds the recursion of this function, and with it the stack used
        // by deeply nested input.
        if (!enter()) return false;
        ++p_;
        if (!peek_ws(c)) return fail_peek(kEofList);
        if (c != ']') {
            for (;;) {
                // After a comma the loop goes straight to the next value, so "[1,]" is reported as
                // "expected value" here, not as a trailing comma.
                if (!skip_value()) return false;
                if (!peek_ws(c)) return fail_peek(kEofList);
                if (c == ',') {
                    ++p_;
                    continue;
                }
                if (c == ']') break;
                return fail_peek("expected `,` or `]`");
            }
        }
        ++p_;
        // The level is given back only on success; a failed read leaves the counter lowered.
        leave();
        return true;
    }
    case '{': {
        if (!enter()) return false;
        ++p_;
        if (!peek_ws(c)) return fail_peek(kEofObject);
        if (c != '}') {
            for (;;) {
                if (!peek_ws(c)) return fail_peek(kEofObject);
                if (c != '"') return fail_peek("key must be a string");
                ++p_;
                // The order follows the grammar of a member, and the first step to fail ends the
                // chain. Keys are checked but not compared, so repeated ones pass.
                if (!skip_str() || !parse_colon() || !skip_value()) return false;
                if (!peek_ws(c)) return fail_peek(kEofObject);
                if (c == ',') {
                    ++p_;
                    continue;
                }
                if (c == '}') break;
                return fail_peek("expected `,` or `}`");
            }
        }
        ++p_;
        leave();
        return true;
    }
    default: return fail_peek(kExpectedValue);
    }
}

bool TextReader::read_any(nlohmann::json& out) {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofValue);
    switch (c) {
    case 'n':
        ++p_;
        if (!parse_ident("ull")) return false;
        out = nullptr;
        return true;
    case 't':
        ++p_;
        if (!parse_ident("rue")) return false;
        out = true;
        return true;
    case 'f':
        ++p_;
        if (!parse_ident("alse")) return false;
        out = false;
        return true;
    case '-':
    case '0' ... '9': {
        JsonNumber n;
        if (!parse_number(n)) return false;
        switch (n.kind) {
        // Keeping the three kinds apart lets describe_json later name the number as integer or
        // floating point just as the text had it.
        case JsonNumber::Kind::Unsigned: out = n.u; break;
        case JsonNumber::Kind::Signed: out = n.i; break;
        case JsonNumber::Kind::Float: out = n.f; break;
        }
        return true;
    }
    case '"': {
        ++p_;
        std::string_view s;
        if (!parse_str(s)) return false;
        // Copied because the view may point into scratch_, which later strings overwrite.
        out = std::string(s);
        return true;
    }
    case '[': {
        if (!enter()) return false;
        ++p_;
        out = nlohmann::json::array();
        auto& array = out.get_ref<nlohmann::json::array_t&>();
        bool first = true;
        for (;;) {
            const int st = next_element(first);
            if (st < 0) return false;
            if (st == 0) break;
            array.emplace_back();
            // The element is filled in place. The vector grows only after the element is complete,
            // so the reference stays valid during the nested read. On failure, out keeps the part
            // read so far.
            if (!read_any(array.back())) return false;
        }
        leave();
        return end_seq();
    }
    case '{': {
        if (!enter()) return false;
        ++p_;
        out = nlohmann::json::object();
        auto& object = out.get_ref<nlohmann::json::object_t&>();
        bool first = true;
        for (;;) {
            std::string_view key_view;
            const int st = next_key(first, key_view);
            if (st < 0) return false;
            if (st == 0) break;
            // The key needs its own copy before the value is read, since a string with escapes
            // inside the value would overwrite scratch_.
            std::string key(key_view);
            if (!parse_colon()) return false;
            nlohmann::json value;
            if (!read_any(value)) return false;
            // Runs only once the value is complete, and replaces an earlier one: {"a":1,"a":2}
            // gives 2 for "a".
            object.insert_or_assign(std::move(key), std::move(value));
        }
        leave();
        return end_map();
    }
    default: return fail_peek(kExpectedValue);
    }
}

bool TextReader::read_string(std::string& out) {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofValue);
    if (c != '"') return fail_invalid_type("a string");
    ++p_;
    std::string_view s;
    if (!parse_str(s)) return false;
    // Assigned only after the whole string has been read, so a failure leaves out as it was.
    out.assign(s.data(), s.size());
    return true;
}

bool TextReader::read_bool(bool& out) {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofValue);
    if (c == 't') {
        ++p_;
        // Set before the rest of the word is checked, so out counts only when the call returns
        // true.
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        ++p_;
        out = false;
        return parse_ident("alse");
    }
    return fail_invalid_type("a boolean");
}

bool TextReader::read_number_value(JsonNumber& out, std::string_view expected) {
    char c;
    if (!peek_ws(c)) return fail_peek(kEofValue);
    // Anything that cannot start a number is reported with the caller's type name; from here on
    // parse_number reports syntax and range errors itself.
    if (c != '-' && !is_digit(c)) return fail_invalid_type(expected);
    return parse_number(out);
}

bool TextReader::read_f64(double& out) {
    JsonNumber n;
    if (!read_number_value(n, "f64")) return false;
    switch (n.kind) {
    // Integers are accepted as floating point, and those beyond 2^53 may be rounded.
    case JsonNumber::Kind::Unsigned: out = static_cast<double>(n.u); break;
    case JsonNumber::Kind::Signed: out = static_cast<double>(n.i); break;
    case JsonNumber::Kind::Float: out = n.f; break;
    }
    return true;
}

bool TextReader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    JsonNumber n;
    if (!read_number_value(n, expected)) return false;
    switch (n.kind) {
    case JsonNumber::Kind::Unsigned:
        // The cast needs a max of zero or more. Numbers of this kind are checked against max only
        // and negative ones against min only, which is enough when the range includes zero.
        if (n.u > static_cast<std::uint64_t>(max)) break;
        out = static_cast<std::int64_t>(n.u);
        return true;
    case JsonNumber::Kind::Signed:
        if (n.i < min) break;
        out = n.i;
        return true;
    case JsonNumber::Kind::Float:
        // A float is the wrong type even when it is whole: "1.0" is refused, and so is "-0", which
        // parse_number returns as a float.
        fail(invalid_type_message(n.describe(), expected));
        fix_position();
        return false;
    }
    // An integer outside the range has the right type but a bad value. With a range of -128 to 127
    // and the name "i8", 200 gives "invalid value: integer `200`, expected i8".
    fail(invalid_value_message(n.describe(), expected));
    fix_position();
    return false;
}

bool TextReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    JsonNumber n;
    if (!read_number_value(n, expected)) return false;
    switch (n.kind) {
    case JsonNumber::Kind::Unsigned:
        if (n.u > max) break;
        out = n.u;
        return true;
    // A number of this kind is below zero, so it can never fit and gets the invalid value error.
    case JsonNumber::Kind::Signed: break;
    case JsonNumber::Kind::Float:
        fail(invalid_type_message(n.describe(), expected));
        fix_position();
        return false;
    }
    fail(invalid_value_message(n.describe(), expected));
    fix_position();
    return false;
}

Result<nlohmann::json> parse_json_text(std::string_view text) {
    TextReader reader(text);
    nlohmann::json value;
    if (!reader.read_any(value) || !reader.end()) return std::unexpected(AppError(reader.error()));
    return value;
}

}  // namespace tarnix::state
