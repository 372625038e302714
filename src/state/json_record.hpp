/*
 * Turns a compile-time table of member pointers into the readers and writers of a record.
 * JsonCodec is the hub: the entry points call the codec of their type, and the optional, vector
 * and record codecs call the codec of what they hold, so nested types recurse through it. A
 * record's table is flattened into parallel arrays of keys, flags and reader functions, and one
 * index selects a field in each of them and in the bit mask of keys met. Text reading shares one
 * TextReader, which holds the position and the error; value reading passes an error string down.
 * Readers return false on the first failure and may leave the target partly filled; from_text and
 * from_value then return the error and drop the target.
 */
#pragma once
// One field table per record drives all four JSON forms of the record:
//
//   to_text(rec, buf)    appends the text form: compact JSON, keys in field order
//                        (the payload of every state publication: no value tree)
//   to_value(rec)        the value form: a nlohmann::json object (keys sorted)
//   from_text<T>(text)   reads text with positions in the error texts
//   from_value<T>(json)  reads a parsed value
//
// Reading rules: an object (keys matched exactly, in any order; unknown keys
// skipped; a key given twice fails) or an array of the field values in table
// order (missing trailing fields take their defaults). A missing field keeps the
// value the record's default member initialiser gives it, unless the field is
// marked required.
//
// Example:
//
//   struct Point {
//       std::int32_t x = 0;
//       std::optional<std::string> label;
//       std::vector<double> samples;
//   };
//   template <>
//   struct JsonRecord<Point> {
//       static constexpr std::string_view name = "Point";  // errors say "struct Point"
//       static constexpr auto fields = std::tuple{
//           json_field<&Point::x>("x", json_required),          // "missing field `x`"
//           json_field<&Point::label>("label"),                 // none is written as null
//           json_field<&Point::samples>("samples", json_omit_empty),
//       };
//   };
//
//   to_text(Point{1, {}, {}})                 -> {"x":1,"label":null}
//   from_text<Point>(R"({"x":"1"})")          -> "invalid type: string \"1\", expected i32 at line 1 column 8"
//   from_value<Point>(nlohmann::json::array()) -> "invalid length 0, expected struct Point with 3 elements"
//
// Optional members of a JsonRecord specialisation:
//   static constexpr auto extra = &T::extra;   // std::map<std::string, nlohmann::json>: keeps every
//                                              // unknown key, written after the fields in key order;
//                                              // implies the object shape only
//   static constexpr bool object_only = true;  // refuses the array shape
//
// Field types: std::string, bool, the integer types (range-checked: "u16", "i64"...),
// double, nlohmann::json (any value), std::optional<X> (null is none),
// std::vector<X>, and every type with a JsonRecord. Other types get a JsonCodec
// specialisation with the same four functions.

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "state/json_reader.hpp"
#include "state/json_writer.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// ---- Field table -------------------------------------------------------------

inline constexpr unsigned json_required = 1;    // missing key: "missing field `{}`"
// The flags are separate bits, so a field can combine them with |.
inline constexpr unsigned json_omit_none = 2;   // an empty optional leaves the key out
inline constexpr unsigned json_omit_empty = 4;  // an empty list leaves the key out

// Splits a pointer-to-member type into the record and the member type: for &Point::x, a
// std::int32_t Point::*, Type is std::int32_t, which selects the codec of the field.
template <class>
struct JsonMember;
template <class C, class M>
struct JsonMember<M C::*> {
    using Record = C;
    using Type = M;
};

// N is the size of the key literal with its closing NUL, so the key has N - 1 characters. The
// member pointer is a template argument, not data, so each field has its own type and its reader
// and writer are bound at compile time.
template <auto Member, std::size_t N>
struct JsonField {
    using Type = typename JsonMember<decltype(Member)>::Type;
    static constexpr auto member = Member;

    // Holds the separator, the quoted key and the colon ready to append in one go. For "x", N is 2
    // and the 5 characters are ,"x": with the key at offset 2.
    std::array<char, N + 3> text{};  // ,"key":
    unsigned flags = 0;

    constexpr std::string_view key() const { return {text.data() + 2, N - 1}; }
    constexpr std::string_view prefix() const { return {text.data(), N + 3}; }
};

// Copies the key as it stands, without escaping, and the writer appends this text directly. A key
// must therefore hold no quote, backslash or control character.
template <auto Member, std::size_t N>
constexpr JsonField<Member, N> json_field(const char (&key)[N], unsigned flags = 0) {
    JsonField<Member, N> f;
    f.text[0] = ',';
    f.text[1] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) f.text[2 + i] = key[i];
    f.text[N + 1] = '"';
    f.text[N + 2] = ':';
    f.flags = flags;
    return f;
}

// Specialise for each record: `name` and `fields` (see above).
template <class T>
struct JsonRecord {};

// True only for types whose JsonRecord specialisation supplies both members, since the primary
// template is empty. It selects the record codec at the end of this header; a type with neither
// that nor a codec of its own is refused by the entry points at compile time.
template <class T>
concept JsonRecordType = requires {
    JsonRecord<T>::name;
    JsonRecord<T>::fields;
};

// Reading and writing of one field type.
template <class M>
struct JsonCodec {};

// Checks the two readers only. A codec without write_text or to_value still satisfies it and fails
// to compile once a writing entry point is used.
template <class M>
concept JsonCodable = requires(TextReader& r, M& m, const nlohmann::json& v, std::string& s) {
    { JsonCodec<M>::read_text(r, m) } -> std::same_as<bool>;
    { JsonCodec<M>::read_value(v, m, s) } -> std::same_as<bool>;
};

// ---- Public entry points -----------------------------------------------------

template <JsonCodable M>
void to_text(const M& x, std::string& out) {
    // Appends without clearing, so the caller can build a longer message around the record in the
    // same string.
    JsonCodec<M>::write_text(out, x);
}

template <JsonCodable M>
std::string to_text(const M& x) {
    std::string out;
    JsonCodec<M>::write_text(out, x);
    return out;
}

template <JsonCodable M>
nlohmann::json to_value(const M& x) {
    return JsonCodec<M>::to_value(x);
}

template <JsonCodable M>
[[nodiscard]] Result<M> from_value(const nlohmann::json& value) {
    // Value-initialised because the codecs leave absent fields untouched: what a missing key
    // yields is what is set here.
    M out{};
    std::string error;
    // A parsed value has no line or column, so the position parts of the error stay empty.
    if (!JsonCodec<M>::read_value(value, out, error)) return std::unexpected(AppError(JsonError{error, {}, {}}));
    return out;
}

// The whole text must be the value, with white space around it at most.
template <JsonCodable M>
[[nodiscard]] Result<M> from_text(std::string_view text) {
    TextReader reader(text);
    M out{};
    // end() runs only after the value was read, so an error inside the value is reported before
    // anything about text that follows it. Either way the reader holds the error.
    if (!JsonCodec<M>::read_text(reader, out) || !reader.end()) return std::unexpected(AppError(reader.error()));
    return out;
}

// ---- Codecs of the plain types -----------------------------------------------

namespace json_detail {

// Lets a reader set the message and return false in one statement.
inline bool fail_value(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Names the type by signedness and size instead of by C++ type, so long and long long get the same
// name wherever they have the same width.
template <class I>
constexpr std::string_view int_name() {
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1) return "i8";
        else if constexpr (sizeof(I) == 2) return "i16";
        else if constexpr (sizeof(I) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(I) == 1) return "u8";
        else if constexpr (sizeof(I) == 2) return "u16";
        else if constexpr (sizeof(I) == 4) return "u32";
        else return "u64";
    }
}

// Decides whether a field marked with either omit flag is left out; both flags run this same test.
// Optionals are asked first, then anything with empty(), which covers strings, lists and also
// nlohmann::json, where null, [] and {} count as empty. A type with neither, such as an integer,
// is always written.
template <class M>
bool is_absent(const M& m) {
    if constexpr (requires { m.has_value(); })
        return !m.has_value();
    else if constexpr (requires { m.empty(); })
        return m.empty();
    else
        return false;
}

}  // namespace json_detail

template <>
struct JsonCodec<std::string> {
    static bool read_text(TextReader& r, std::string& out) { return r.read_string(out); }
    static bool read_value(const nlohmann::json& v, std::string& out, std::string& error) {
        // The type is tested first because get_ref throws on a mismatch, and these readers report
        // failure through their result.
        if (!v.is_string()) return json_detail::fail_value(error, invalid_type_message(describe_json(v), "a string"));
        out = v.get_ref<const std::string&>();
        return true;
    }
    static void write_text(std::string& out, const std::string& s) { write_json_string(out, s); }
    static nlohmann::json to_value(const std::string& s) { return s; }
};

template <>
struct JsonCodec<bool> {
    static bool read_text(TextReader& r, bool& out) { return r.read_bool(out); }
    static bool read_value(const nlohmann::json& v, bool& out, std::string& error) {
        if (!v.is_boolean()) return json_detail::fail_value(error, invalid_type_message(describe_json(v), "a boolean"));
        out = v.get<bool>();
        return true;
    }
    static void write_text(std::string& out, bool b) { write_json_bool(out, b); }
    static nlohmann::json to_value(bool b) { return b; }
};

// bool is an integral type too and would be ambiguous with its own codec's meaning, so it is
// excluded; char is excluded so that a character is not taken for a number.
template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct JsonCodec<I> {
    static constexpr std::string_view name = json_detail::int_name<I>();
    using Lim = std::numeric_limits<I>;

    static bool read_text(TextReader& r, I& out) {
        if constexpr (std::is_signed_v<I>) {
            std::int64_t v;
            if (!r.read_signed(v, Lim::min(), Lim::max(), name)) return false;
            out = static_cast<I>(v);
        } else {
            std::uint64_t v;
            if (!r.read_unsigned(v, Lim::max(), name)) return false;
            out = static_cast<I>(v);
        }
        return true;
    }
    static bool read_value(const nlohmann::json& v, I& out, std::string& error) {
        using T = nlohmann::json::value_t;
        // nlohmann::json keeps unsigned and signed integers under different types: parsing "5"
        // gives number_unsigned, while a value built from a C++ int is number_integer. Both
        // branches are needed to accept the same number from either source.
        if (v.type() == T::number_unsigned) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(Lim::max()))
                return json_detail::fail_value(error, invalid_value_message(describe_json(v), name));
            out = static_cast<I>(u);
            return true;
        }
        if (v.type() == T::number_integer) {
            const auto i = v.get<std::int64_t>();
            // For I = u8, -1 is below and 300 is above; for i8, -129 is below. The i >= 0 test
            // guards the cast to unsigned, which would turn -1 into a huge number and report it as
            // above.
            const bool below = std::is_signed_v<I> ? i < static_cast<std::int64_t>(Lim::min()) : i < 0;
            const bool above = i >= 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(Lim::max());
            if (below || above) return json_detail::fail_value(error, invalid_value_message(describe_json(v), name));
            out = static_cast<I>(i);
            return true;
        }
        // Floating-point numbers end here as well, so 1.0 is refused for an integer field even
        // though its value is whole.
        return json_detail::fail_value(error, invalid_type_message(describe_json(v), name));
    }
    static void write_text(std::string& out, I i) { write_json_int(out, i); }
    static nlohmann::json to_value(I i) { return i; }
};

template <>
struct JsonCodec<double> {
    static bool read_text(TextReader& r, double& out) { return r.read_f64(out); }
    static bool read_value(const nlohmann::json& v, double& out, std::string& error) {
        // is_number() accepts integers as well as floats, so 3 is read as 3.0.
        if (!v.is_number()) return json_detail::fail_value(error, invalid_type_message(describe_json(v), "f64"));
        out = v.get<double>();
        return true;
    }
    static void write_text(std::string& out, double d) { write_json_f64(out, d); }
    static nlohmann::json to_value(double d) {
        // JSON has no infinity or NaN, so both become null, as they do in the text form.
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
};

// Any JSON value, kept as it is.
template <>
struct JsonCodec<nlohmann::json> {
    static bool read_text(TextReader& r, nlohmann::json& out) { return r.read_any(out); }
    static bool read_value(const nlohmann::json& v, nlohmann::json& out, std::string&) {
        out = v;
        return true;
    }
    static void write_text(std::string& out, const nlohmann::json& v) { write_json_value(out, v); }
    static nlohmann::json to_value(const nlohmann::json& v) { return v; }
};

// Null (or the key missing) is none.
template <class X>
struct JsonCodec<std::optional<X>> {
    // Only the first character decides: n must begin null, and anything else belongs to X. At the
    // end of the text peek_ws is false, c is not looked at, and the codec of X reports the error.
    static bool read_text(TextReader& r, std::optional<X>& out) {
        char c;
        if (r.peek_ws(c) && c == 'n') {
            r.bump();
            if (!r.parse_ident("ull")) return false;
            out.reset();
            return true;
        }
        // Builds a fresh X before reading, so that keys missing from a nested record get the
        // defaults of X and not what the optional held before.
        out.emplace();
        return JsonCodec<X>::read_text(r, *out);
    }
    static bool read_value(const nlohmann::json& v, std::optional<X>& out, std::string& error) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        out.emplace();
        return JsonCodec<X>::read_value(v, *out, error);
    }
    static void write_text(std::string& out, const std::optional<X>& x) {
        if (x)
            JsonCodec<X>::write_text(out, *x);
        else
            write_json_null(out);
    }
    static nlohmann::json to_value(const std::optional<X>& x) {
        if (x) return JsonCodec<X>::to_value(*x);
        return nullptr;
    }
};

template <class E>
struct JsonCodec<std::vector<E>> {
    // Once enter() has succeeded, a failure breaks out of the loop instead of returning, because
    // leave(), end_seq() and fix_position() must still run.
    static bool read_text(TextReader& r, std::vector<E>& out) {
        char c;
        if (!r.peek_ws(c)) return r.fail_peek("EOF while parsing a value");
        if (c != '[') return r.fail_invalid_type("a sequence");
        if (!r.enter()) return false;
        r.bump();
        out.clear();
        bool first = true;
        bool ok = true;
        for (;;) {
            // Negative is a failure, zero the end of the list, positive an element to read.
            const int st = r.next_element(first);
            if (st <= 0) {
                ok = st == 0;
                break;
            }
            // The element is built in place first, so a record in the list starts from its own
            // defaults.
            out.emplace_back();
            if (!JsonCodec<E>::read_text(r, out.back())) {
                ok = false;
                break;
            }
        }
        r.leave();
        // end_seq() stands on the left so that it runs even when an element failed; with the
        // operands swapped, && would skip it.
        ok = r.end_seq() && ok;
        if (!ok) r.fix_position();
        return ok;
    }
    static bool read_value(const nlohmann::json& v, std::vector<E>& out, std::string& error) {
        if (!v.is_array()) return json_detail::fail_value(error, invalid_type_message(describe_json(v), "a sequence"));
        const auto& array = v.get_ref<const nlohmann::json::array_t&>();
        // Replaces the old contents. If a later element fails, the list keeps the elements read so
        // far, the failed one included.
        out.clear();
        out.reserve(array.size());
        for (const auto& element : array) {
            out.emplace_back();
            if (!JsonCodec<E>::read_value(element, out.back(), error)) return false;
        }
        return true;
    }
    static void write_text(std::string& out, const std::vector<E>& list) {
        out += '[';
        bool first = true;
        for (const auto& element : list) {
            if (!first) out += ',';
            first = false;
            JsonCodec<E>::write_text(out, element);
        }
        out += ']';
    }
    static nlohmann::json to_value(const std::vector<E>& list) {
        // Must be created as an array: a default json value is null, and get_ref to array_t would
        // throw on it.
        nlohmann::json v = nlohmann::json::array();
        auto& array = v.get_ref<nlohmann::json::array_t&>();
        array.reserve(list.size());
        for (const auto& element : list) array.push_back(JsonCodec<E>::to_value(element));
        return v;
    }
};

// ---- Codec of a record, driven by its field table ----------------------------

namespace json_detail {

template <class T>
using Table = std::remove_cvref_t<decltype(JsonRecord<T>::fields)>;
template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<Table<T>>;
template <class T, std::size_t I>
using FieldAt = std::remove_cvref_t<std::tuple_element_t<I, Table<T>>>;

template <class T>
concept HasExtra = requires { JsonRecord<T>::extra; };

// A record with extra is settled first, because an array has no keys to keep; its own object_only
// member is then not consulted.
template <class T>
constexpr bool object_only() {
    if constexpr (HasExtra<T>)
        return true;
    else if constexpr (requires { JsonRecord<T>::object_only; })
        return JsonRecord<T>::object_only;
    else
        return false;
}

// The entries of the tuple have different types, so it can't be indexed with a run-time number.
// These helpers copy the keys and flags into plain arrays in table order. The views point into the
// static table itself, so no key text is copied.
template <class T, std::size_t... I>
constexpr auto make_keys(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(JsonRecord<T>::fields).key()...};
}
template <class T, std::size_t... I>
constexpr auto make_flags(std::index_sequence<I...>) {
    return std::array<unsigned, sizeof...(I)>{std::get<I>(JsonRecord<T>::fields).flags...};
}
template <class T>
inline constexpr auto keys = make_keys<T>(std::make_index_sequence<field_count<T>>{});
template <class T>
inline constexpr auto flags = make_flags<T>(std::make_index_sequence<field_count<T>>{});

// One instance per field, all with the same signature, so that the arrays below can hold them as
// function pointers and a field found at run time is read by its index.
template <class T, std::size_t I>
bool read_field_text(TextReader& r, T& rec) {
    using F = FieldAt<T, I>;
    return JsonCodec<typename F::Type>::read_text(r, rec.*(F::member));
}
template <class T, std::size_t I>
bool read_field_value(const nlohmann::json& v, T& rec, std::string& error) {
    using F = FieldAt<T, I>;
    return JsonCodec<typename F::Type>::read_value(v, rec.*(F::member), error);
}
template <class T, std::size_t... I>
constexpr auto make_text_readers(std::index_sequence<I...>) {
    return std::array<bool (*)(TextReader&, T&), sizeof...(I)>{&read_field_text<T, I>...};
}
template <class T, std::size_t... I>
constexpr auto make_value_readers(std::index_sequence<I...>) {
    return std::array<bool (*)(const nlohmann::json&, T&, std::string&), sizeof...(I)>{&read_field_value<T, I>...};
}
template <class T>
inline constexpr auto text_readers = make_text_readers<T>(std::make_index_sequence<field_count<T>>{});
template <class T>
inline constexpr auto value_readers = make_value_readers<T>(std::make_index_sequence<field_count<T>>{});

// Keys usually arrive in table order, so the field after the last one is tried first.
template <class T>
inline int find_field(std::string_view key, std::size_t hint) {
    // The hint is one past the last field found, so it can equal the table size: after the third
    // of three fields it is 3, and the bounds test sends the search to the full scan.
    constexpr auto& k = keys<T>;
    if (hint < k.size() && k[hint] == key) return static_cast<int>(hint);
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i] == key) return static_cast<int>(i);
    return -1;
}

template <class T>
std::string expected_name() {
    return fmt::format("struct {}", JsonRecord<T>::name);
}
template <class T>
std::string expected_elements() {
    return fmt::format("struct {} with {} elements", JsonRecord<T>::name, field_count<T>);
}

// The first required field (in table order) not in `seen`, or -1.
template <class T>
int first_missing(std::uint64_t seen, std::size_t from = 0) {
    // The mask has one bit per field, so a table can have at most 64 entries; a shift by 64 or
    // more is undefined. Example with Point: if only label was seen, the mask is 2, bit 0 is clear
    // and x is required, so the result is 0.
    for (std::size_t i = from; i < field_count<T>; ++i)
        if ((flags<T>[i] & json_required) && !(seen & (std::uint64_t{1} << i))) return static_cast<int>(i);
    return -1;
}

// Reads the members after the opening brace, which the caller has passed. The caller also closes
// the object, whatever the result.
template <class T>
bool visit_map_text(TextReader& r, T& out) {
    std::uint64_t seen = 0;
    std::size_t hint = 0;
    bool first = true;
    for (;;) {
        std::string_view key;
        const int st = r.next_key(first, key);
        if (st < 0) return false;
        if (st == 0) break;
        const int idx = find_field<T>(key, hint);
        if (idx < 0) {
            if constexpr (HasExtra<T>) {
                // An owned copy is made before the reader moves on to the value, since key is only
                // a view. If an unknown key comes twice, the later value wins; only keys of the
                // table fail as duplicates.
                std::string name(key);
                nlohmann::json value;
                if (!r.parse_colon() || !r.read_any(value)) return false;
                (out.*(JsonRecord<T>::extra)).insert_or_assign(std::move(name), std::move(value));
            } else {
                if (!r.parse_colon() || !r.skip_value()) return false;
            }
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << idx;
        // Tested before the value is read, so the second value can't overwrite the first.
        if (seen & bit) return r.fail(duplicate_field_message(keys<T>[static_cast<std::size_t>(idx)]));
        seen |= bit;
        if (!r.parse_colon() || !text_readers<T>[static_cast<std::size_t>(idx)](r, out)) return false;
        // Unknown keys skip this line and leave the hint alone. In {"x":1,"zz":0,"label":null} the
        // hint is 1 after x and still 1 after zz, so label is found at the first try.
        hint = static_cast<std::size_t>(idx) + 1;
    }
    // Runs only after the closing of the object was reached, when a key can no longer turn up. If
    // several are missing, the first in table order is named.
    if (const int missing = first_missing<T>(seen); missing >= 0)
        return r.fail(missing_field_message(keys<T>[static_cast<std::size_t>(missing)]));
    return true;
}

// Reads one element per field in table order and needs no mask, since position alone names the
// field. Elements beyond the table are not read here; the caller's end_seq() comes next.
template <class T>
bool visit_seq_text(TextReader& r, T& out) {
    bool first = true;
    for (std::size_t i = 0; i < field_count<T>; ++i) {
        const int st = r.next_element(first);
        if (st < 0) return false;
        if (st == 0) {
            // Fields before i have been read, so the search starts at i. For Point, [] stops at i
            // = 0, where x is required, and fails with length 0; [1] stops at i = 1, where nothing
            // required is left, and succeeds with the defaults of label and samples.
            if (first_missing<T>(0, i) >= 0) return r.fail(invalid_length_message(i, expected_elements<T>()));
            return true;
        }
        if (!text_readers<T>[i](r, out)) return false;
    }
    return true;
}

template <class T, std::size_t I>
void write_field_text(std::string& out, const T& rec, bool& first) {
    using F = FieldAt<T, I>;
    // The table has static storage, so a constexpr reference can bind to it and its flags can
    // steer the if constexpr below. Fields without an omit flag carry no test at run time.
    constexpr const auto& f = std::get<I>(JsonRecord<T>::fields);
    const auto& m = rec.*(F::member);
    if constexpr ((f.flags & (json_omit_none | json_omit_empty)) != 0) {
        if (is_absent(m)) return;
    }
    constexpr std::string_view prefix = f.prefix();
    // Skips the leading comma for the first field actually written, not for index 0: earlier
    // fields may have been left out. For x the stored ,"x": then becomes "x":.
    if (first) {
        out.append(prefix.data() + 1, prefix.size() - 1);
        first = false;
    } else {
        out.append(prefix.data(), prefix.size());
    }
    JsonCodec<typename F::Type>::write_text(out, m);
}

template <class T, std::size_t I>
void write_field_value(nlohmann::json::object_t& obj, const T& rec) {
    using F = FieldAt<T, I>;
    constexpr const auto& f = std::get<I>(JsonRecord<T>::fields);
    const auto& m = rec.*(F::member);
    if constexpr ((f.flags & (json_omit_none | json_omit_empty)) != 0) {
        if (is_absent(m)) return;
    }
    // The object is a sorted map, so the order of these calls doesn't show in the result.
    obj.emplace(std::string(f.key()), JsonCodec<typename F::Type>::to_value(m));
}

}  // namespace json_detail

// Joins the helpers above into the codec of a record. The shape of the input picks the path: the
// text readers look at the first character, the value readers at the type of the parsed value.
template <JsonRecordType T>
struct JsonCodec<T> {
    static bool read_text(TextReader& r, T& out) {
        char c;
        if (!r.peek_ws(c)) return r.fail_peek("EOF while parsing a value");
        bool ok;
        if (c == '{') {
            // A successful enter() is matched by one leave() after the visit, on success and
            // failure alike. The visit functions may therefore return early without cleaning up.
            if (!r.enter()) return false;
            r.bump();
            ok = json_detail::visit_map_text(r, out);
            r.leave();
            // As with lists, the closing step runs first and in every case, and the visit's own
            // failure still decides the result.
            ok = r.end_map() && ok;
        } else if (c == '[' && !json_detail::object_only<T>()) {
            if (!r.enter()) return false;
            r.bump();
            ok = json_detail::visit_seq_text(r, out);
            r.leave();
            ok = r.end_seq() && ok;
        } else {
            return r.fail_invalid_type(json_detail::expected_name<T>());
        }
        if (!ok) r.fix_position();
        return ok;
    }

    static bool read_value(const nlohmann::json& v, T& out, std::string& error) {
        using namespace json_detail;
        if (v.is_object()) {
            std::uint64_t seen = 0;
            for (const auto& [key, element] : v.get_ref<const nlohmann::json::object_t&>()) {
                // The hint stays 0 because a parsed object gives its keys sorted, not in table
                // order. Duplicates need no test here: the object is a map and holds each key
                // once.
                const int idx = find_field<T>(key, 0);
                if (idx < 0) {
                    if constexpr (HasExtra<T>) (out.*(JsonRecord<T>::extra)).insert_or_assign(key, element);
                    continue;
                }
                seen |= std::uint64_t{1} << idx;
                if (!value_readers<T>[static_cast<std::size_t>(idx)](element, out, error)) return false;
            }
            if (const int missing = first_missing<T>(seen); missing >= 0)
                return fail_value(error, missing_field_message(keys<T>[static_cast<std::size_t>(missing)]));
            return true;
        }
        if (v.is_array() && !object_only<T>()) {
            const auto& array = v.get_ref<const nlohmann::json::array_t&>();
            for (std::size_t i = 0; i < field_count<T>; ++i) {
                // A short array is accepted when no remaining field is required; the record keeps
                // its defaults for them.
                if (i >= array.size()) {
                    if (first_missing<T>(0, i) >= 0)
                        return fail_value(error, invalid_length_message(array.size(), expected_elements<T>()));
                    break;
                }
                if (!value_readers<T>[i](array[i], out, error)) return false;
            }
            // For Point, an array of 4 elements against 3 fields fails here with length 4, after
            // the first three were read.
            if (array.size() > field_count<T>)
                return fail_value(error, invalid_length_message(array.size(), "fewer elements in array"));
            return true;
        }
        return fail_value(error, invalid_type_message(describe_json(v), expected_name<T>()));
    }

    static void write_text(std::string& out, const T& rec) {
        out += '{';
        bool first = true;
        // The fold over the comma operator runs strictly left to right, which is what gives the
        // keys their table order and lets all fields share first.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (json_detail::write_field_text<T, I>(out, rec, first), ...);
        }(std::make_index_sequence<json_detail::field_count<T>>{});
        if constexpr (json_detail::HasExtra<T>) {
            for (const auto& [key, value] : rec.*(JsonRecord<T>::extra)) {
                // A kept key never shadows a field: the field's value is the one written.
                if (json_detail::find_field<T>(key, 0) >= 0) continue;
                // first carries over from the fields, so the comma is also right when every field
                // was left out.
                if (!first) out += ',';
                first = false;
                write_json_string(out, key);
                out += ':';
                write_json_value(out, value);
            }
        }
        out += '}';
    }

    static nlohmann::json to_value(const T& rec) {
        // Created as an object from the start: get_ref on a null value would throw, and a record
        // with all fields left out must still give {}.
        nlohmann::json v(nlohmann::json::value_t::object);
        auto& obj = v.get_ref<nlohmann::json::object_t&>();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (json_detail::write_field_value<T, I>(obj, rec), ...);
        }(std::make_index_sequence<json_detail::field_count<T>>{});
        if constexpr (json_detail::HasExtra<T>) {
            for (const auto& [key, value] : rec.*(JsonRecord<T>::extra)) obj.emplace(key, value);
        }
        return v;
    }
};

}  // namespace tarnix::state
