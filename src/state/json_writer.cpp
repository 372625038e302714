/*
 * Appends compact JSON text to a string the caller owns, without clearing it. write_json_value
 * walks a parsed value and calls itself for arrays and objects, handing strings and floats to the
 * two functions before it. String output looks up each byte's class and copies whole runs,
 * stopping only for bytes that need an escape or are not valid UTF-8.
 */
#include "state/json_writer.hpp"

#include <cmath>

#include "state/json_string_class.hpp"

namespace tarnix::state {

namespace {

// Length of the valid UTF-8 sequence at p, 0 when invalid.
std::size_t valid_sequence(const unsigned char* p, const unsigned char* end) {
    // Bytes that can't start a sequence give 0: stray continuation bytes, C0 and C1, which could
    // only begin overlong forms, and anything above F4.
    const unsigned char c = *p;
    std::size_t n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    // Must precede the loop, which reads up to p[n - 1]; a sequence cut off by the end of the
    // string counts as invalid.
    if (static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    // ED A0 80 would be U+D800, the first surrogate.
    if (c == 0xED && p[1] > 0x9F) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    return n;
}

}  // namespace

// run marks the first byte not yet copied. Plain bytes and valid sequences only move p; a byte
// that needs replacing first flushes run up to p, then writes its substitute and restarts run
// behind it.
void write_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* run = p;
    while (p < end) {
        const std::uint8_t cls = kJsonStringClass[*p];
        if (cls == 0) {
            ++p;
            continue;
        }
        if (cls == 2) {
            const std::size_t n = valid_sequence(p, end);
            if (n != 0) {
                p += n;
                continue;
            }
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (cls == 2) {
            // U+FFFD stands in for one bad byte, and the scan resumes at the next. E2 82 41 gives
            // two of them and then A, as 82 alone is invalid too.
            out.append("\xEF\xBF\xBD", 3);
        } else {
            switch (*p) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case '\b': out.append("\\b", 2); break;
            case '\f': out.append("\\f", 2); break;
            case '\n': out.append("\\n", 2); break;
            case '\r': out.append("\\r", 2); break;
            case '\t': out.append("\\t", 2); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[*p >> 4], hex[*p & 0xF]};
                out.append(esc, 6);
            }
            }
        }
        ++p;
        run = p;
    }
    // Copies what follows the last replaced byte, or the whole string if nothing was replaced.
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += '"';
}

void write_json_f64(std::string& out, double value) {
    // Must come first, because to_chars requires a finite value.
    if (!std::isfinite(value)) {
        write_json_null(out);
        return;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
    // to_chars adds no terminating NUL, so the length comes from the returned end pointer.
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void write_json_value(std::string& out, const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    // Discarded and binary values have no JSON form and are written as null, so the output stays
    // parseable.
    case T::null:
    case T::discarded:
    case T::binary: write_json_null(out); return;
    case T::boolean: write_json_bool(out, value.get<bool>()); return;
    case T::number_integer: write_json_int(out, value.get<std::int64_t>()); return;
    // Kept apart from the signed case, since values above the int64 maximum would not survive that
    // conversion.
    case T::number_unsigned: write_json_int(out, value.get<std::uint64_t>()); return;
    case T::number_float: write_json_f64(out, value.get<double>()); return;
    case T::string: write_json_string(out, value.get_ref<const std::string&>()); return;
    case T::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
            if (!first) out += ',';
            first = false;
            // Recursion goes as deep as the value is nested.
            write_json_value(out, element);
        }
        out += ']';
        return;
    }
    case T::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value.get_ref<const nlohmann::json::object_t&>()) {
            if (!first) out += ',';
            first = false;
            write_json_string(out, key);
            out += ':';
            write_json_value(out, element);
        }
        out += '}';
        return;
    }
    }
}

}  // namespace tarnix::state
