#pragma once
// Writers of compact JSON text straight into a byte buffer. The output is what
// nlohmann's compact dump gives for the same value: the same escapes and the
// same shortest float form ("1.0", "1e+20"), a float that is not finite as null.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnix::state {

// A JSON string with quotes and escapes. Bytes that are not UTF-8 become U+FFFD.
void write_json_string(std::string& out, std::string_view s);
void write_json_f64(std::string& out, double value);
// Any JSON value; objects keep the order of the value (sorted for nlohmann::json).
void write_json_value(std::string& out, const nlohmann::json& value);

inline void write_json_bool(std::string& out, bool value) {
    if (value)
        out.append("true", 4);
    else
        out.append("false", 5);
}

inline void write_json_null(std::string& out) { out.append("null", 4); }

template <class Int>
inline void write_json_int(std::string& out, Int value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace tarnix::state
