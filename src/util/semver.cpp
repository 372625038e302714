/*
 * Parsing cuts the text from its end: build metadata at the first plus, then the pre-release at
 * the first dash, which leaves the three core numbers. Printing puts the same parts back together.
 * Comparison works on the parsed parts and looks at the pre-release only when the core numbers
 * tie.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace tarnix {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// None for a leading zero, a non-digit or a value that overflows 64 bits: "0" passes, "01" does
// not.
std::optional<std::uint64_t> numeric(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool valid_identifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Empty pieces are kept, so "1..2" gives three pieces and the caller's check of the middle one
// refuses the text.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    // Build metadata goes first because it may hold dashes itself: "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        for (auto id : split(build, '.'))
            if (!valid_identifier(id)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!valid_identifier(id)) return std::nullopt;
            // Only all-digit identifiers are held to this: "01" is refused, "0a" is accepted.
            if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto ma = numeric(core[0]), mi = numeric(core[1]), pa = numeric(core[2]);
    if (!ma || !mi || !pa) return std::nullopt;
    v.major = *ma;
    v.minor = *mi;
    v.patch = *pa;
    return v;
}

std::string SemVer::to_string() const {
    std::string s = fmt::format("{}.{}.{}", major, minor, patch);
    for (size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
    if (!build.empty()) s += "+" + build;
    return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
    // A version with a pre-release ranks below the same version without one.
    if (pre.empty() && o.pre.empty()) return std::strong_ordering::equal;
    if (pre.empty()) return std::strong_ordering::greater;
    if (o.pre.empty()) return std::strong_ordering::less;
    // The first differing pair decides. For alpha.2 against alpha.10 the first pair ties, then 2
    // and 10 compare as numbers, so alpha.2 ranks lower; as text it would rank higher.
    for (size_t i = 0; i < std::min(pre.size(), o.pre.size()); ++i) {
        auto a = numeric(pre[i]), b = numeric(o.pre[i]);
        if (a && b) {
            if (auto c = *a <=> *b; c != 0) return c;
        } else if (a || b) {
            return a ? std::strong_ordering::less : std::strong_ordering::greater;  // numbers rank lower
        } else if (auto c = pre[i].compare(o.pre[i]) <=> 0; c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal the longer list ranks higher: 1.0.0-alpha is below
    // 1.0.0-alpha.1.
    return pre.size() <=> o.pre.size();
}

}  // namespace tarnix
