/*
 * Turns the endpoint's JSON into a checked manifest and decides whether it offers this build
 * anything. read_release_manifest validates the version, the texts and the package entries, and
 * choose_release then compares versions and picks the entry for the platform. A manifest read here
 * holds either `platforms` or `top_level`, and choose_release relies on that. Failures come back
 * as texts, while an empty optional means that nothing newer is offered.
 */
#include "update/release.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "url/url.hpp"
#include "util/try.hpp"

namespace tarnix::update {
namespace {

using nlohmann::json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Build identifiers ranked like pre-release ones: numbers as numbers and below words.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    // An empty identifier is not numeric, so it is ranked as a word.
    auto numeric = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
    };
    const bool na = numeric(a), nb = numeric(b);
    if (na && nb) {
        // Comparing by length and then by text needs no integer conversion, so a long run of
        // digits cannot overflow: "9" ranks below "10" by length, "19" above "10" by text.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros in numbers
        return a.compare(b) <=> 0;
    }
    // A number ranks below a word, so "5" comes before "beta".
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// The views point into `s`, which must outlive the result. There is at least one part, and
// neighbouring dots give an empty one: "a..b" yields "a", "" and "b".
std::vector<std::string_view> dot_split(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto at = s.find('.', start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::strong_ordering compare_builds(std::string_view a, std::string_view b) {
    // false orders before true, so an absent build part ranks lowest and two absent ones are
    // equal.
    if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
    auto x = dot_split(a), y = dot_split(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (auto c = compare_identifiers(x[i], y[i]); c != 0) return c;
    // With all shared parts equal, the longer list wins: "1.2" is below "1.2.1".
    return x.size() <=> y.size();
}

// A null field counts as missing, while another wrong type gets its own message. The URL is kept
// in the parser's serialised form, not as the manifest spelled it; the signature text is taken
// unchanged and is not checked here.
[[nodiscard]] Outcome<PackageEntry> read_entry(const json& entry, std::string_view where) {
    if (!entry.is_object()) return std::unexpected(fmt::format("the {} entry is not an object", where));
    auto url = entry.find("url");
    if (url == entry.end() || url->is_null())
        return std::unexpected(std::string("the `url` field was not set on the updater response"));
    if (!url->is_string()) return std::unexpected(std::string("invalid type for `url`: expected a text"));
    auto parsed = url::Url::parse(url->get_ref<const std::string&>());
    if (!parsed) return std::unexpected(fmt::format("invalid value for `url`: {}", url::message(parsed.error())));
    auto sig = entry.find("signature");
    if (sig == entry.end() || sig->is_null())
        return std::unexpected(std::string("the `signature` field was not set on the updater response"));
    if (!sig->is_string()) return std::unexpected(std::string("invalid type for `signature`: expected a text"));
    return PackageEntry{parsed->href(), sig->get<std::string>()};
}

// The outer layer carries a type error, the inner one tells a missing or null field from a present
// text.
[[nodiscard]] Outcome<std::optional<std::string>> optional_text(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return std::unexpected(fmt::format("invalid type for `{}`: expected a text", key));
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

std::vector<std::string> PlatformTarget::keys() const {
    std::vector<std::string> out;
    // The most specific key goes first, because choose_release takes the first one that the
    // manifest has.
    if (bundle_type != "unknown") out.push_back(fmt::format("{}-{}-{}", os, arch, bundle_type));
    out.push_back(fmt::format("{}-{}", os, arch));
    return out;
}

PlatformTarget this_platform() {
#if defined(__x86_64__)
    return {"linux", "x86_64", "unknown"};
#elif defined(__aarch64__)
    return {"linux", "aarch64", "unknown"};
#else
    return {"linux", "unknown", "unknown"};
#endif
}

bool is_rfc3339(std::string_view t) {
    auto digits = [&](std::size_t at, std::size_t n) {
        if (at + n > t.size()) return false;
        for (std::size_t i = at; i < at + n; ++i)
            if (!is_digit(t[i])) return false;
        return true;
    };
    // std::stoi throws on text that is no number, so call this only for positions that `digits`
    // has already accepted.
    auto number = [&](std::size_t at, std::size_t n) { return std::stoi(std::string(t.substr(at, n))); };
    // The size test guards every fixed index below: the shortest accepted form,
    // "2024-05-01T10:20:30Z", has 20 characters.
    if (!digits(0, 4) || t.size() < 20 || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2)) return false;
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
    if (!digits(11, 2) || t[13] != ':' || !digits(14, 2) || t[16] != ':' || !digits(17, 2)) return false;
    const int month = number(5, 2), day = number(8, 2), hour = number(11, 2), minute = number(14, 2),
              second = number(17, 2);
    // Second 60 is let through for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    // The fixed part fills positions 0 to 18, so the optional fraction or the zone starts at 19.
    std::size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        std::size_t start = ++at;
        while (at < t.size() && is_digit(t[at])) ++at;
        if (at == start) return false;
    }
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) return at + 1 == t.size();
    // An offset such as "+02:00" must be exactly the last six characters; testing the length first
    // keeps t[at + 3] in range.
    if (at < t.size() && (t[at] == '+' || t[at] == '-'))
        return at + 6 == t.size() && digits(at + 1, 2) && t[at + 3] == ':' && digits(at + 4, 2) &&
               number(at + 1, 2) <= 23 && number(at + 4, 2) <= 59;
    return false;
}

Outcome<ReleaseManifest> read_release_manifest(const json& body) {
    if (!body.is_object()) return std::unexpected(std::string("the updater response is not a JSON object"));
    ReleaseManifest m;
    m.raw = body;
    auto version = body.find("version");
    // "name" is consulted only when the "version" key is absent; a "version" of null fails instead
    // of falling back.
    if (version == body.end()) version = body.find("name");
    if (version == body.end() || !version->is_string())
        return std::unexpected(std::string("the `version` field was not set on the updater response"));
    // This is a view into `body`, so stripping the leading "v" characters copies nothing and
    // leaves `raw` as received.
    std::string_view text = version->get_ref<const std::string&>();
    while (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = SemVer::parse(text);
    if (!parsed) return std::unexpected(fmt::format("invalid value for `version`: {} is no semantic version", text));
    m.version = std::move(*parsed);

    auto notes = TRY(optional_text(body, "notes"));
    m.notes = std::move(notes);
    auto date = TRY(optional_text(body, "pub_date"));
    if (date && !is_rfc3339(*date))
        return std::unexpected(fmt::format("invalid value for `pub_date`: {} is no RFC 3339 date", *date));
    m.pub_date = std::move(date);

    if (auto platforms = body.find("platforms"); platforms != body.end()) {
        if (!platforms->is_object()) return std::unexpected(std::string("invalid type for `platforms`: expected an object"));
        // Entries for other platforms are checked too, so one malformed entry fails the manifest
        // for everybody. The parsed results are dropped here, and choose_release reads the chosen
        // entry again.
        for (const auto& [key, entry] : platforms->items())
            TRY(read_entry(entry, key));
        m.platforms = *platforms;
    } else {
        // Without `platforms`, the manifest object itself must carry `url` and `signature`.
        auto entry = TRY(read_entry(body, "top-level"));
        m.top_level = std::move(entry);
    }
    return m;
}

bool is_newer(const SemVer& offered, const SemVer& running) {
    // Build parts matter only when the ordinary comparison finds the versions equal.
    if (auto c = offered <=> running; c != 0) return c > 0;
    return compare_builds(offered.build, running.build) > 0;
}

Outcome<std::optional<UpdateRelease>> choose_release(const ReleaseManifest& m, const SemVer& running,
                                                     const PlatformTarget& target) {
    // This comes before the platform lookup, so a manifest that lacks this platform is no error
    // while its version is not newer.
    if (!is_newer(m.version, running)) return std::optional<UpdateRelease>{};
    PackageEntry entry;
    if (m.platforms) {
        const auto keys = target.keys();
        // Points into `m.platforms`, which stays unchanged for the whole call.
        const json* found = nullptr;
        for (const auto& key : keys)
            if (auto it = m.platforms->find(key); it != m.platforms->end()) {
                found = &*it;
                break;
            }
        if (!found)
            return std::unexpected(fmt::format(
                "None of the fallback platforms `{}` were found in the response `platforms` object", json(keys).dump()));
        auto read = TRY(read_entry(*found, "platform"));
        entry = std::move(read);
    } else {
        // Dereferenced without a test: read_release_manifest fills `top_level` whenever
        // `platforms` is absent.
        entry = *m.top_level;
    }
    return std::optional<UpdateRelease>(UpdateRelease{m.version, m.version.to_string(), m.notes, m.pub_date,
                                                      std::move(entry.url), std::move(entry.signature), m.raw});
}

}  // namespace tarnix::update
