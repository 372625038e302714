/*
 * Turns the positional JSON arguments of a bridge call into typed C++ values. Reads by position go
 * through `arg_at`, so an absent argument and an explicit null take the same path. From there the
 * readers differ in how they treat a wrong kind: those returning `Result` refuse it with an error
 * for the handler to pass on, the others give a fallback, an empty value or none. Rectangles,
 * proxy settings and text lists are handed to the JSON readers of `state`, whose errors are passed
 * along or dropped.
 */
#include "bridge/args.hpp"

#include <fmt/format.h>
#include <limits>

#include "state/small_records.hpp"
#include "util/try.hpp"

namespace tarnix::bridge {

namespace {
// `arg_at` returns a reference, so the null for a missing position needs storage that outlives the
// call.
const Json null_value = nullptr;
}

const Json& arg_at(const Args& args, std::size_t n) {
    return n < args.size() ? args[n] : null_value;
}

Result<std::string> arg_text(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    if (!v.is_string()) return std::unexpected(AppError::invalid(fmt::format("argument {} must be text", n + 1)));
    return v.get<std::string>();
}

std::optional<std::string> arg_opt_text(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return s;
}

Json arg_object(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    return v.is_object() ? v : Json::object();
}

Result<std::pair<std::string, std::string>> arg_tab_ref(const Args& args) {
    auto ws = TRY(arg_text(args, 0));
    auto tab = TRY(arg_text(args, 1));
    return std::pair{std::move(ws), std::move(tab)};
}

bool arg_bool(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    return v.is_boolean() && v.get<bool>();
}

// Absent, null, 0 and the text "false" all give true here, where `arg_bool` gives false for them.
bool arg_flag_unless_false(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    return !(v.is_boolean() && !v.get<bool>());
}

std::optional<bool> arg_opt_bool(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::int64_t arg_int(const Args& args, std::size_t n, std::int64_t fallback) {
    const Json& v = arg_at(args, n);
    // Tested first because `is_number_integer` is also true for unsigned numbers.
    // 9223372036854775808, one above the signed maximum, gives `fallback` here; in the signed
    // branch it would turn negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                         : fallback;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return fallback;
}

std::uint64_t arg_uint(const Args& args, std::size_t n, std::uint64_t fallback) {
    const Json& v = arg_at(args, n);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // Reached by numbers stored as signed: -1 gives `fallback` instead of wrapping to
    // 18446744073709551615, while a signed 5 is accepted.
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        return i >= 0 ? static_cast<std::uint64_t>(i) : fallback;
    }
    return fallback;
}

double arg_float(const Args& args, std::size_t n, double fallback) {
    const Json& v = arg_at(args, n);
    return v.is_number() ? v.get<double>() : fallback;
}

Json arg_raw(const Args& args, std::size_t n) {
    return arg_at(args, n);
}

Result<state::ContentRect> arg_content_rect(const Args& args, std::size_t n) {
    return state::content_rect_from_json_value(arg_at(args, n));
}

Result<std::vector<state::ContentRect>> arg_content_rects(const Args& args, std::size_t n) {
    const Json& v = arg_at(args, n);
    // Null has to be caught before the last branch, which would hand it to the single-rectangle
    // reader instead of giving an empty list.
    if (v.is_null()) return std::vector<state::ContentRect>{};
    if (v.is_array()) return state::content_rects_from_json_value(v);
    auto one = TRY(state::content_rect_from_json_value(v));
    return std::vector<state::ContentRect>{std::move(one)};
}

std::optional<state::ContentRect> arg_opt_content_rect(const Args& args, std::size_t n) {
    auto r = state::content_rect_from_json_value(arg_at(args, n));
    if (!r) return std::nullopt;
    return std::move(*r);
}

Result<state::ProxyConfig> arg_proxy_config(const Args& args, std::size_t n) {
    return state::proxy_config_from_json_value(arg_at(args, n));
}

std::vector<std::string> arg_text_list(const Args& args, std::size_t n) {
    auto list = state::strings_from_json_value(arg_at(args, n));
    if (!list) return {};
    return std::move(*list);
}

// None means "not known", which differs from a stored false; the caller picks the default. With
// duplicate ids the first group decides.
std::optional<bool> group_collapsed(const std::optional<std::vector<state::TabGroup>>& groups,
                                    std::string_view group_id) {
    if (!groups) return std::nullopt;
    for (const auto& g : *groups) {
        if (g.id == group_id) return g.collapsed;
    }
    return std::nullopt;
}

std::vector<Json> value_to_list(std::optional<Json> value) {
    std::vector<Json> out;
    if (value) out.push_back(std::move(*value));
    return out;
}

std::optional<std::string> member_text(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    // Looked up with `find` because `operator[]` on a const object requires the key to exist.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace tarnix::bridge
