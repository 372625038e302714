#pragma once
// Streaming reader of JSON text with the error texts and positions every record
// reader reports, plus the texts that describe a found value in those errors.
//
// Messages follow one scheme: syntax errors ("expected `,` or `}`", "trailing
// characters", ...) and record errors ("invalid type: null, expected a string",
// "missing field `x`") carry " at line {} column {}" when read from text; the
// column counts bytes from the start of the line, the way reading stopped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/app_error.hpp"

namespace tarnix::state {

// ---- Texts of reading errors --------------------------------------------------

// The description of a found value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);
std::string describe_float(double value);       // "floating point `1000.0`"
std::string describe_string(std::string_view s); // "string \"a\\n\""
// A float the way the messages show it: shortest digits, never an exponent,
// ".0" added to whole numbers ("1000.0", "0.0001", "-0.0").
std::string format_float_plain(double value);

std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);

// ---- A number as the text reader found it ------------------------------------

struct JsonNumber {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;  // Unsigned
    std::int64_t i = 0;   // Signed (always negative)
    double f = 0;         // Float

    std::string describe() const;
};

// ---- The text reader ---------------------------------------------------------
//
// Every reading step returns true, or false after recording the error. The first
// recorded error wins: later steps (such as closing an object after a failed
// field) never overwrite it. Record errors ("invalid type", "missing field") are
// recorded without a position and placed by `fix_position` where the value that
// caused them ended.
class TextReader {
public:
    explicit TextReader(std::string_view text);

    // Arrays and objects may nest this deep; opening one more level fails.
    static constexpr int max_depth = 127;

    // ---- errors
    bool has_error() const { return has_error_; }
    // The recorded error with its position (1-based line, column in bytes).
    JsonError error() const;
    // A syntax error at the next unread byte.
    bool fail_peek(std::string_view message);
    // A syntax error at the last byte read.
    bool fail_here(std::string_view message);
    // A record error, placed later by fix_position.
    bool fail(std::string message);
    void fix_position();
    // The "invalid type" error for the value that starts here, with `expected`.
    // Reads the value's first token to describe it; always returns false.
    bool fail_invalid_type(std::string_view expected);

    // ---- bytes
    // Skips white space; false at the end of the input, else `c` is the next byte.
    bool peek_ws(char& c);
    void bump() { ++p_; }
    bool at_end() const { return p_ == end_; }
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

    // ---- tokens (the opening byte already consumed where said)
    // After the first letter: the rest of a literal ("ull", "rue", "alse").
    bool parse_ident(const char* rest);
    // After the opening quote. `out` points into the input or into a scratch
    // buffer that the next string read reuses.
    bool parse_str(std::string_view& out);
    // At '-' or the first digit.
    bool parse_number(JsonNumber& out);

    // ---- containers
    // At '[' or '{' (not consumed): count one level, failing past the limit.
    bool enter();
    void leave() { ++depth_left_; }
    // Inside an object: 1 and the key, 0 when the object ends (the '}' left
    // unread), -1 on error. `first` is true before the first key.
    int next_key(bool& first, std::string_view& key);
    bool parse_colon();
    bool end_map();
    // Inside an array: 1 when an element follows, 0 at the end (']' left unread),
    // -1 on error.
    int next_element(bool& first);
    bool end_seq();
    // Nothing but white space may follow the top-level value.
    bool end();

    // ---- whole values
    bool skip_value();
    bool read_any(nlohmann::json& out);
    bool read_string(std::string& out);
    bool read_bool(bool& out);
    bool read_f64(double& out);
    // An integer within [min, max]; `expected` names the type ("i64", "u16").
    bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected);
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);

private:
    bool parse_escape(std::string& out);
    bool decode_hex(std::uint16_t& out);
    bool check_utf8();
    bool skip_str();
    bool skip_number();
    bool read_number_value(JsonNumber& out, std::string_view expected);

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_left_ = max_depth + 1;
    std::string scratch_;

    bool has_error_ = false;
    bool positioned_ = false;
    std::size_t error_offset_ = 0;
    std::string message_;
};

// Parses JSON text into a value with the rules and error texts above (keys given
// twice keep the later value).
[[nodiscard]] Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace tarnix::state
