/*
 * Parses URL text into one serialized string, `href_`, and offsets that mark where its parts begin
 * and end. Parsing first tries a single pass for web addresses that are already serialized; other
 * input goes through a state machine that cleans it, appends each part to `href_` in order and
 * sets the offsets as it goes. Relative input starts from text and offsets copied from the base.
 * The accessors only cut slices out of `href_`, so whatever inserts or removes text must move the
 * offsets behind it, as `finish` and `set_protocol` do.
 */
#include "url/url.hpp"

#include <array>
#include <cstring>

#include "url/char_class.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"

namespace tarnix::url {
namespace {

// Outside the range of a byte, so a zero byte in the input is not taken for the end.
constexpr int eof = -1;

// The path state's bytes: where a segment ends and what it encodes.
enum : std::uint8_t { PathStop = 1, PathBackslash = 2, PathEncode = 4 };
// Backslash has a bit of its own because it ends a segment only in special URLs; in others it is
// copied as it is.
constexpr std::array<std::uint8_t, 256> make_path_table() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t v = 0;
        if (c == '/' || c == '?' || c == '#') v |= PathStop;
        if (c == '\\') v |= PathBackslash;
        // The path percent-encode set (its "?" and "#" end the path instead).
        const bool encode = c < 0x20 || c >= 0x7F || c == ' ' || c == '"' || c == '<' || c == '>' || c == '^' ||
                            c == '`' || c == '{' || c == '}';
        if (encode) v |= PathEncode;
        t[static_cast<std::size_t>(c)] = v;
    }
    return t;
}
constexpr auto path_table = make_path_table();

// These take an int so that `eof` can be passed: it is neither a letter nor a digit.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Only `a` is folded, so `lower` must be in lower case already.
bool ascii_iequals(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
    }
    return true;
}

// The path state leaves "%" alone, so an encoded dot arrives here as it was written, in either
// case.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
// Input may spell the drive with "|", but only the ":" form is stored. Tests on a stored path use
// this one.
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    // Two matching bytes are not enough: "C:/x" and "c|?q" start with a drive letter, "C:x" does
    // not.
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Leading and trailing C0 controls and spaces go; ASCII tab and newline go anywhere;
// ill-formed UTF-8 becomes U+FFFD, as it would in a script's string.
std::string_view clean_input(std::string_view in, std::string& storage) {
    while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
    while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
    // One pass, eight bytes at a time: any byte with its high bit set, and any byte
    // below 0x0E (tab, newline and carriage return among them, looked for only then).
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // `bits` gathers the high bits of all bytes, `low` a flag for bytes below 0x0E. Both are only
    // asked whether some high bit is set, so the machine's byte order does not matter.
    std::uint64_t bits = 0, low = 0;
    std::size_t i = 0;
    for (; i + 8 <= in.size(); i += 8) {
        std::uint64_t word;
        // The copy allows a read from any alignment.
        std::memcpy(&word, in.data() + i, 8);
        bits |= word;
        // A byte below 0x0E borrows and so gets its high bit set; `~word` drops the bytes that had
        // it before. The borrow may also flag the byte above, and other controls are flagged too,
        // so this only says that a search is worthwhile.
        low |= (word - ones * 0x0E) & ~word;
    }
    for (; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        bits |= c;
        low |= c < 0x0E ? 0x80 : 0;
    }
    const bool high = (bits & highs) != 0;
    const bool tabs = (low & highs) != 0 && (std::memchr(in.data(), '\t', in.size()) ||
                                             std::memchr(in.data(), '\n', in.size()) ||
                                             std::memchr(in.data(), '\r', in.size()));
    if (tabs) {
        // From here on `in` may view `storage`, so the caller must keep `storage` alive as long as
        // the returned view.
        storage.reserve(in.size());
        for (char c : in) {
            if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
        }
        in = storage;
    }
    if (high && !is_valid_utf8(in)) {
        // `in` may view `storage` itself; the repaired copy is complete before the assignment
        // replaces what it was read from.
        storage = to_valid_utf8(in);
        in = storage;
    }
    return in;
}

}  // namespace

// Expects lower case. The length picks the few names worth comparing.
bool is_special_scheme(std::string_view s) {
    switch (s.size()) {
    case 2: return s == "ws";
    case 3: return s == "wss" || s == "ftp";
    case 4: return s == "http" || s == "file";
    case 5: return s == "https";
    default: return false;
    }
}

// "file" is special but has no default port, so it gives nullopt like an unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return std::nullopt;
}

std::string_view Url::username() const {
    if (!host_kind_) return {};
    return part(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const {
    if (!has_credentials() || username_end_ + 1 >= host_start_) return {};
    return part(username_end_ + 1, host_start_ - 1);
}

std::optional<std::string_view> Url::query() const {
    // nullopt means no "?" at all; a bare "?" gives an empty query.
    if (query_start_ == none) return std::nullopt;
    return part(query_start_ + 1, fragment_start_ != none ? fragment_start_ : href_.size());
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == none) return std::nullopt;
    return part(fragment_start_ + 1, href_.size());
}

std::string Url::serialize(bool exclude_fragment) const {
    // The fragment is the last part, so cutting it moves no other part.
    if (exclude_fragment && fragment_start_ != none) return href_.substr(0, fragment_start_);
    return href_;
}

void Url::set_scheme(std::string_view lower_scheme) {
    // This starts `href_` anew, so it has to run before any other part is written.
    href_.clear();
    href_.append(lower_scheme.data(), lower_scheme.size());
    href_.push_back(':');
    scheme_end_ = static_cast<std::uint32_t>(lower_scheme.size());
    // All of these point just behind the ":". For a URL without a host that is already right: its
    // path begins there.
    username_end_ = host_start_ = host_end_ = path_start_ = scheme_end_ + 1;
    special_ = is_special_scheme(lower_scheme);
    file_ = special_ && lower_scheme == "file";
}

void Url::copy_all_but_fragment(const Url& b) {
    const std::size_t end = b.fragment_start_ != none ? b.fragment_start_ : b.href_.size();
    // The kept text is a prefix of the base's, so the base's offsets hold in the copy without
    // change.
    href_.assign(b.href_, 0, end);
    scheme_end_ = b.scheme_end_;
    username_end_ = b.username_end_;
    host_start_ = b.host_start_;
    host_end_ = b.host_end_;
    path_start_ = b.path_start_;
    query_start_ = b.query_start_;
    fragment_start_ = none;
    port_ = b.port_;
    host_kind_ = b.host_kind_;
    ipv4_ = b.ipv4_;
    ipv6_ = b.ipv6_;
    special_ = b.special_;
    file_ = b.file_;
    opaque_path_ = b.opaque_path_;
}

// Only right after the same scheme as the base's.
void Url::copy_authority(const Url& b) {
    // Without a host there is nothing to copy, and the offsets left by `set_scheme` stay right.
    if (!b.host_kind_) return;
    // Takes everything between the scheme's ":" and the path, that is "//", credentials, host and
    // port. The offsets can be taken over because both schemes have the same length.
    href_.append(b.href_, b.scheme_end_ + 1, b.path_start_ - b.scheme_end_ - 1);
    username_end_ = b.username_end_;
    host_start_ = b.host_start_;
    host_end_ = b.host_end_;
    path_start_ = b.path_start_;
    port_ = b.port_;
    host_kind_ = b.host_kind_;
    ipv4_ = b.ipv4_;
    ipv6_ = b.ipv6_;
}

void Url::set_empty_host() {
    href_.resize(scheme_end_ + 1);
    href_ += "//";
    username_end_ = host_start_ = host_end_ = path_start_ = static_cast<std::uint32_t>(href_.size());
    host_kind_ = HostKind::Empty;
    port_.reset();
}

void Url::start_query() {
    query_start_ = static_cast<std::uint32_t>(href_.size());
    href_.push_back('?');
}

void Url::clear_query() {
    if (query_start_ == none) return;
    // Cuts to the end of the string, which is right only while no fragment has been written behind
    // the query.
    href_.resize(query_start_);
    query_start_ = none;
}

void Url::start_fragment() {
    fragment_start_ = static_cast<std::uint32_t>(href_.size());
    href_.push_back('#');
}

// The path is the end of `href_` whenever this runs.
void Url::shorten_path() {
    // An empty path has no segment to drop. Otherwise the last "/" found below lies inside the
    // path: "/a/b" becomes "/a", and "/a" becomes empty.
    if (href_.size() == path_start_) return;
    const std::size_t last = href_.rfind('/');
    if (file_ && last == path_start_ && is_normalized_windows_drive_letter(std::string_view(href_).substr(last + 1))) {
        return;
    }
    href_.resize(last);
}

// A path that starts with an empty segment and has no host gets "/." in front,
// so that it does not read as an authority.
void Url::finish() {
    // An example is "x:/..//a", whose path comes out as "//a". Written straight behind "x:" it
    // would make "a" a host, so the result is "x:/.//a".
    if (host_kind_ || opaque_path_) return;
    // Without a host the path begins one byte past `scheme_end_`; at three past it, a "/." copied
    // from the base stands in between. Resolving "../b" on "x:/.//a" leaves the path "/b", and the
    // "/." has to go again.
    const bool has_dot = path_start_ == scheme_end_ + 3;
    const std::string_view p = path();
    const bool needs_dot = p.size() > 1 && p[0] == '/' && p[1] == '/';
    if (needs_dot == has_dot) return;
    const std::ptrdiff_t delta = needs_dot ? 2 : -2;
    if (needs_dot) {
        href_.insert(path_start_, "/.");
    } else {
        href_.erase(path_start_ - 2, 2);
    }
    // The user name and host offsets lie before the changed place and stay as they are.
    path_start_ = static_cast<std::uint32_t>(path_start_ + delta);
    if (query_start_ != none) query_start_ = static_cast<std::uint32_t>(query_start_ + delta);
    if (fragment_start_ != none) fragment_start_ = static_cast<std::uint32_t>(fragment_start_ + delta);
}

void Url::shift_after_scheme(std::ptrdiff_t delta) {
    auto shift = [delta](std::uint32_t& v) { v = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(v) + delta); };
    shift(scheme_end_);
    shift(username_end_);
    shift(host_start_);
    shift(host_end_);
    shift(path_start_);
    // `none` is a marker, not a position; moved by `delta` it would look like a real offset.
    if (query_start_ != none) shift(query_start_);
    if (fragment_start_ != none) shift(fragment_start_);
}

// All the checks come before the first change to `href_`, so a refused value leaves the URL as it
// was.
bool Url::set_protocol(std::string_view value) {
    std::string scheme;
    bool first = true;
    for (char ch : value) {
        if (ch == '\t' || ch == '\n' || ch == '\r') continue;
        const int c = static_cast<unsigned char>(ch);
        if (first) {
            if (!is_alpha(c)) return false;
            first = false;
            scheme.push_back(to_lower(c));
        } else if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            scheme.push_back(to_lower(c));
        } else if (c == ':') {
            // Whatever follows the ":" is ignored: "https:foo" sets "https".
            break;
        } else {
            return false;
        }
    }
    // The setter parses value + ":", so running out of input ends the scheme too.
    if (scheme.empty()) return false;
    // A special scheme cannot become a non-special one or the other way round, so `special_` needs
    // no update below.
    if (special_ != is_special_scheme(scheme)) return false;
    // A file URL has no place for credentials or a port.
    if ((has_credentials() || port_) && scheme == "file") return false;
    // The other special schemes need a host, which this URL cannot give them.
    if (file_ && host_kind_ == HostKind::Empty) return false;
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(scheme.size()) - static_cast<std::ptrdiff_t>(scheme_end_);
    href_.replace(0, scheme_end_, scheme);
    // Has to run before the port is dropped, since that step uses `host_end_` and `path_start_` as
    // positions in the new text.
    shift_after_scheme(delta);
    file_ = special_ && scheme == "file";
    if (port_ && port_ == default_port(scheme)) {
        // Drop ":port" between the host and the path.
        const std::uint32_t len = path_start_ - host_end_;
        href_.erase(host_end_, len);
        port_.reset();
        // Only the path and what follows it move back; the host ends where it did.
        path_start_ -= len;
        if (query_start_ != none) query_start_ -= len;
        if (fragment_start_ != none) fragment_start_ -= len;
    }
    return true;
}

// Builds a Url from text, writing its offsets and `href_` directly. The two entry points are
// independent: the short pass either fills the whole URL or leaves the input to `run`.
class Parser {
public:
    enum class State {
        SchemeStart,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    // `base` may be null; input without a scheme is then refused. The result is a complete URL or
    // the first error met, never a partly filled URL.
    static Parsed<Url> run(std::string_view raw, const Url* base);
    // The common web address that is already in its serialized form (lower-case
    // http(s), a plain lower-case name, no port or a non-default one, a path without
    // dot segments, nothing to encode): its text is its href. False for anything
    // else, which the full parser then reads.
    static bool try_serialized_web_url(std::string_view in, Url& url);
};

namespace {

// Bytes of the serialized-form check.
enum : std::uint8_t {
    PlainHost = 1,      // a-z 0-9 "-" "."
    PlainPath = 2,      // stays as it is in a path segment ("/" and "." looked at apart)
    PlainQuery = 4,     // stays as it is in a special URL's query ("#" ends it)
    PlainFragment = 8,  // stays as it is in a fragment
};
constexpr std::array<std::uint8_t, 256> make_plain_table() {
    std::array<std::uint8_t, 256> t{};
    // Controls, space, 0x7F and non-ASCII bytes get no bit at all, so they stop whichever loop
    // meets them. Upper-case letters lack only the host bit, since a host would need them lowered.
    for (int c = 0x21; c < 0x7F; ++c) {
        std::uint8_t v = PlainPath | PlainQuery | PlainFragment;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') v |= PlainHost;
        if (c == '"' || c == '<' || c == '>') v &= static_cast<std::uint8_t>(~(PlainPath | PlainQuery | PlainFragment));
        // "\" would act as "/", and "%" may begin a dot segment spelled "%2e", so both leave the
        // path to the full parser. The others end the path or need encoding.
        if (c == '#' || c == '?' || c == '^' || c == '`' || c == '{' || c == '}' || c == '\\' || c == '%') {
            v &= static_cast<std::uint8_t>(~PlainPath);
        }
        // "'" is encoded in a special URL's query.
        if (c == '#' || c == '\'') v &= static_cast<std::uint8_t>(~PlainQuery);
        if (c == '`') v &= static_cast<std::uint8_t>(~PlainFragment);
        t[static_cast<std::size_t>(c)] = v;
    }
    return t;
}
constexpr auto plain_table = make_plain_table();

}  // namespace

// One pass forward that only notes positions. `url` is written once the whole input has passed,
// and members not set here keep their initial values, so it must be newly made.
bool Parser::try_serialized_web_url(std::string_view in, Url& url) {
    std::size_t scheme_end;
    if (in.starts_with("https://")) {
        scheme_end = 5;
    } else if (in.starts_with("http://")) {
        scheme_end = 4;
    } else {
        return false;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    const std::size_t host_start = scheme_end + 3;
    std::size_t i = host_start;
    while (i < n && (plain_table[s[i]] & PlainHost)) ++i;
    const std::size_t host_end = i;
    if (host_end == host_start) return false;
    const std::string_view host = in.substr(host_start, host_end - host_start);
    if (ends_in_a_number(host)) return false;
    std::optional<std::uint16_t> port;
    if (i < n && s[i] == ':') {
        // `i` now stands on the first digit and `j` runs ahead, at most five digits, so `value`
        // cannot exceed 99999.
        std::size_t j = ++i;
        std::uint32_t value = 0;
        while (j < n && j - i < 5 && s[j] >= '0' && s[j] <= '9') value = value * 10 + (s[j++] - '0');
        // No digits, a leading zero, a default port or more than 65535 read otherwise.
        if (j == i || s[i] == '0' || value > 65535 || value == (scheme_end == 5 ? 443u : 80u)) return false;
        port = static_cast<std::uint16_t>(value);
        i = j;
    }
    const std::size_t path_start = i;
    // This also catches a sixth port digit, an "@" and an upper-case letter in the host: each
    // stopped a loop above without being a delimiter.
    if (i < n && s[i] != '/' && s[i] != '?' && s[i] != '#') return false;
    // The path: plain bytes, and no segment that starts with "." (a dot segment or not).
    while (i < n && s[i] == '/') {
        ++i;
        if (i < n && s[i] == '.') return false;
        while (i < n && (plain_table[s[i]] & PlainPath) && s[i] != '/') ++i;
    }
    std::size_t query_start = Url::none;
    if (i < n && s[i] == '?') {
        query_start = i++;
        while (i < n && (plain_table[s[i]] & PlainQuery)) ++i;
    }
    std::size_t fragment_start = Url::none;
    if (i < n && s[i] == '#') {
        fragment_start = i++;
        while (i < n && (plain_table[s[i]] & PlainFragment)) ++i;
    }
    // Something stopped the last loop before the end, such as a space or a "%" in the path.
    if (i != n) return false;

    // An empty path serializes as "/".
    const std::size_t added = path_start == n || s[path_start] != '/' ? 1 : 0;
    url.href_.reserve(n + added);
    url.href_.assign(in.data(), path_start);
    if (added) url.href_.push_back('/');
    url.href_.append(in.data() + path_start, n - path_start);
    url.scheme_end_ = static_cast<std::uint32_t>(scheme_end);
    url.username_end_ = url.host_start_ = static_cast<std::uint32_t>(host_start);
    url.host_end_ = static_cast<std::uint32_t>(host_end);
    url.path_start_ = static_cast<std::uint32_t>(path_start);
    url.query_start_ = query_start == Url::none ? Url::none : static_cast<std::uint32_t>(query_start + added);
    url.fragment_start_ = fragment_start == Url::none ? Url::none : static_cast<std::uint32_t>(fragment_start + added);
    url.port_ = port;
    url.host_kind_ = HostKind::Domain;
    url.special_ = true;
    return true;
}

Parsed<Url> Url::parse(std::string_view input, const Url* base) {
    // Input with a space or control at either end needs cleaning and goes straight to `run`.
    if (!input.empty() && static_cast<unsigned char>(input.front()) > 0x20 &&
        static_cast<unsigned char>(input.back()) > 0x20) {
        Parsed<Url> fast{std::in_place};
        if (Parser::try_serialized_web_url(input, *fast)) return fast;
    }
    return Parser::run(input, base);
}

Parsed<Url> Parser::run(std::string_view raw, const Url* base) {
    std::string storage;
    const std::string_view in = clean_input(raw, storage);
    const auto n = static_cast<std::ptrdiff_t>(in.size());
    // Positions outside the input read as `eof`, so the states can look ahead without checking the
    // length.
    auto at = [&](std::ptrdiff_t i) -> int {
        return i >= 0 && i < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(i)]) : eof;
    };
    // `p` may stand at or beyond the end; the cap then gives an empty view instead of an
    // exception.
    auto rest = [&](std::ptrdiff_t i) { return in.substr(static_cast<std::size_t>(std::min(i, n))); };
    // Needs 0 <= from <= to, with `from` not beyond the end.
    auto slice = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };

    Parsed<Url> result{std::in_place};
    Url& url = *result;
    url.href_.reserve(in.size() + 8);
    std::string buffer;  // the drive letter of the file-host quirk
    // Kept already encoded until the host state, which writes them between "//" and the host.
    std::string username, password;
    std::ptrdiff_t authority_end = 0;
    State state = State::SchemeStart;
    std::ptrdiff_t p = 0;
    // The path start state entered at `at_index`, taken at once for special URLs.
    auto enter_path_start = [&](std::ptrdiff_t at_index) {
        if (url.special_) {
            const int d = at(at_index);
            // The loop adds one to `p` afterwards. A slash is thereby consumed, while any other
            // byte, or the end, is read again by the path state, which then writes "/" for an
            // empty segment.
            state = State::Path;
            p = (d == '/' || d == '\\') ? at_index : at_index - 1;
        } else {
            state = State::PathStart;
            p = at_index - 1;
        }
    };
    // "?" starts the query and "#" the fragment; false for any other byte.
    auto enter_query_or_fragment = [&](int d) {
        // `p` stays on the delimiter, and the loop's step moves to the first byte behind it.
        if (d == '?') {
            url.start_query();
            state = State::Query;
        } else if (d == '#') {
            url.start_fragment();
            state = State::Fragment;
        } else {
            return false;
        }
        return true;
    };
    // A relative or file URL at `c` takes all of the base but its fragment, with a
    // query or fragment of its own in place of the base's; true when a path
    // follows, which then goes on from the base's path without its query.
    auto resolve_on_base = [&](int c) {
        url.copy_all_but_fragment(*base);
        if (c == '?') url.clear_query();
        if (enter_query_or_fragment(c) || c == eof) return false;
        // Leaves the path at the end of `href_`, where `shorten_path` and the path state expect
        // it.
        url.clear_query();
        return true;
    };

    // A state that wants its byte read again by the next one steps `p` back, which cancels this
    // increment.
    for (;; ++p) {
        const int c = at(p);
        switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                // The scheme state, run over the whole scheme at once.
                std::ptrdiff_t end = p + 1;
                while (true) {
                    const int d = at(end);
                    if (!(is_alpha(d) || is_digit(d) || d == '+' || d == '-' || d == '.')) break;
                    ++end;
                }
                if (at(end) != ':') {
                    // There was no scheme after all: `p` becomes 0 again, and the same bytes are
                    // read as relative input.
                    state = State::NoScheme;
                    p = -1;
                    break;
                }
                // Schemes of up to 32 bytes are lowered on the stack; only longer ones need a
                // string of their own.
                char lower[32];
                const std::string_view scheme = slice(p, end);
                if (scheme.size() <= sizeof lower) {
                    for (std::size_t i = 0; i < scheme.size(); ++i) lower[i] = to_lower(static_cast<unsigned char>(scheme[i]));
                    url.set_scheme(std::string_view(lower, scheme.size()));
                } else {
                    std::string long_scheme(scheme);
                    for (char& ch : long_scheme) ch = to_lower(static_cast<unsigned char>(ch));
                    url.set_scheme(long_scheme);
                }
                p = end;
                if (url.file_) {
                    // With the base's own scheme, "http:x" may be a relative URL. With another
                    // base, or none, it names the host "x".
                    state = State::File;
                } else if (url.special_ && base && base->scheme() == url.scheme()) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.special_) {
                    // The special-authority slash states together: every "/" and "\\" goes.
                    while (at(p + 1) == '/' || at(p + 1) == '\\') ++p;
                    state = State::Authority;
                } else if (at(p + 1) == '/') {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    // No slash behind the ":", as in "mailto:a": the rest is plain text, not a
                    // path of segments.
                    url.opaque_path_ = true;
                    state = State::OpaquePath;
                }
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::NoScheme:
            if (!base) return ParseError::RelativeUrlWithoutBase;
            // Such a base has no segments to resolve against, so it takes only a fragment; even
            // empty input is refused.
            if (base->opaque_path_ && c != '#') return ParseError::RelativeUrlWithOpaqueBase;
            if (base->opaque_path_) {
                url.copy_all_but_fragment(*base);
                url.start_fragment();
                state = State::Fragment;
            } else if (!base->file_) {
                state = State::Relative;
                --p;
            } else {
                // Input without a scheme takes on "file" from the base in the next state.
                state = State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            // Two slashes bring a host of their own. Otherwise the base supplies it, and the
            // scheme text written so far is replaced.
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            // The base is not null here: both states that lead to this one have checked it.
            if (c == '/' || (base->special_ && c == '\\')) {
                url.set_scheme(base->scheme());
                state = State::RelativeSlash;
            } else if (resolve_on_base(c)) {
                // The base's last segment gives way to the new text: "c" on "/a/b" gives "/a/c".
                url.shorten_path();
                state = State::Path;
                --p;
            }
            break;

        case State::RelativeSlash:
            // "//h" keeps only the base's scheme, while "/x" below keeps its credentials, host and
            // port as well.
            if (url.special_ && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                url.copy_authority(*base);
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority: {
            // The authority runs to the first delimiter; its last "@" ends the userinfo.
            const std::uint8_t end_mask = chars::EndOfAuthority | (url.special_ ? chars::Backslash : 0);
            std::ptrdiff_t end = p;
            std::ptrdiff_t last_at = -1;
            for (; end < n; ++end) {
                const char d = in[static_cast<std::size_t>(end)];
                if (chars::of(d) & end_mask) break;
                // Later ones overwrite earlier ones, so "a@b@c" has the user "a%40b" and the host
                // "c".
                if (d == '@') last_at = end;
            }
            if (last_at >= 0) {
                const std::string_view userinfo = slice(p, last_at);
                // The first ":" separates the password; further ones belong to it and come out as
                // "%3A".
                const std::size_t colon = userinfo.find(':');
                percent_encode_append(username, userinfo.substr(0, colon), EncodeSet::Userinfo);
                if (colon != std::string_view::npos) {
                    percent_encode_append(password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
                }
                if (last_at + 1 == end) return ParseError::EmptyHost;
                p = last_at;
            } else {
                --p;
            }
            authority_end = end;
            state = State::Host;
            break;
        }

        case State::Host: {
            // The authority state found where the authority ends; the host ends
            // there or at a ":" outside brackets.
            const std::string_view authority = slice(p, authority_end);
            std::ptrdiff_t end = authority_end;
            // Without a bracket the first ":" starts the port. With one, colons inside the
            // brackets belong to the address: "[::1]:80" is cut before ":80".
            if (authority.find('[') == std::string_view::npos) {
                const std::size_t colon = authority.find(':');
                if (colon != std::string_view::npos) end = p + static_cast<std::ptrdiff_t>(colon);
            } else {
                bool inside_brackets = false;
                for (std::ptrdiff_t i = p; i < authority_end; ++i) {
                    const char d = in[static_cast<std::size_t>(i)];
                    if (d == ':') {
                        if (!inside_brackets) {
                            end = i;
                            break;
                        }
                    } else if (d == '[') {
                        inside_brackets = true;
                    } else if (d == ']') {
                        inside_brackets = false;
                    }
                }
            }
            const std::string_view text = slice(p, end);
            if (at(end) == ':') {
                // A port needs a host in front of it, whatever the scheme.
                if (text.empty()) return ParseError::EmptyHost;
                state = State::Port;
                p = end;
            } else {
                if (url.special_ && text.empty()) return ParseError::EmptyHost;
                enter_path_start(end);
            }
            std::string& h = url.href_;
            h += "//";
            h += username;
            // An empty password loses its ":", so "u:@h" is written "u@h"; an empty name with a
            // password keeps it, as ":p@h".
            if (!password.empty()) {
                h.push_back(':');
                h += password;
            }
            if (!username.empty() || !password.empty()) h.push_back('@');
            url.username_end_ = url.scheme_end_ + 3 + static_cast<std::uint32_t>(username.size());
            // Taken after the credentials and before the host is appended, since the string's
            // length is the position.
            url.host_start_ = static_cast<std::uint32_t>(h.size());
            auto host = append_host(h, text, !url.special_);
            if (!host) return host.error();
            // Without a port the path begins where the host ends; the port state moves
            // `path_start_` on when it writes one.
            url.host_end_ = url.path_start_ = static_cast<std::uint32_t>(h.size());
            url.host_kind_ = host->kind;
            url.ipv4_ = host->ipv4;
            url.ipv6_ = host->ipv6;
            break;
        }

        case State::Port: {
            std::ptrdiff_t end = p;
            std::uint32_t value = 0;
            while (is_digit(at(end))) {
                value = value * 10 + static_cast<std::uint32_t>(at(end) - '0');
                // Checked at each digit, so `value` never grows past 655359 however many digits
                // follow. Leading zeros do no harm: "0080" is 80.
                if (value > 65535) return ParseError::InvalidPort;
                ++end;
            }
            const int d = at(end);
            if (!(d == eof || d == '/' || d == '?' || d == '#' || (url.special_ && d == '\\'))) {
                return ParseError::InvalidPort;
            }
            // A ":" without digits is accepted and leaves nothing in `href_`.
            if (end > p) {
                const auto port = static_cast<std::uint16_t>(value);
                if (default_port(url.scheme()) != port) {
                    url.port_ = port;
                    url.href_.push_back(':');
                    char digits[8];
                    int k = 0;
                    unsigned v = port;
                    // The digits come out last one first, hence the buffer written backwards. The
                    // loop runs at least once so that port 0 gives "0".
                    do {
                        digits[k++] = static_cast<char>('0' + v % 10);
                        v /= 10;
                    } while (v);
                    while (k) url.href_.push_back(digits[--k]);
                    url.path_start_ = static_cast<std::uint32_t>(url.href_.size());
                }
            }
            enter_path_start(end);
            break;
        }

        case State::File:
            // When the input had no scheme, nothing has been written yet, so this is needed even
            // with a file base.
            url.set_scheme("file");
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->file_) {
                if (resolve_on_base(c)) {
                    if (!starts_with_windows_drive_letter(rest(p))) {
                        url.shorten_path();
                    } else {
                        url.href_.resize(url.path_start_);
                    }
                    state = State::Path;
                    --p;
                }
            } else {
                url.set_empty_host();
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base && base->file_) {
                    url.copy_authority(*base);
                    const std::string_view bp = base->path();
                    if (!starts_with_windows_drive_letter(rest(p)) && !bp.empty()) {
                        const std::size_t next = bp.find('/', 1);
                        const std::string_view first = bp.substr(1, next == std::string_view::npos ? bp.npos : next - 1);
                        if (is_normalized_windows_drive_letter(first)) {
                            url.href_.push_back('/');
                            url.href_ += first;
                        }
                    }
                } else {
                    url.set_empty_host();
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost: {
            std::ptrdiff_t end = p;
            for (; end < n; ++end) {
                const char d = in[static_cast<std::size_t>(end)];
                if (d == '/' || d == '\\' || d == '?' || d == '#') break;
            }
            const std::string_view text = slice(p, end);
            // Leaves the delimiter itself for the next state to read.
            p = end - 1;
            url.set_empty_host();
            if (is_windows_drive_letter(text)) {
                // The drive letter quirk: the text becomes the first path segment.
                buffer.assign(text);
                state = State::Path;
            } else {
                if (!text.empty()) {
                    auto host = append_host(url.href_, text, false);
                    if (!host) return host.error();
                    if (std::string_view(url.href_).substr(url.host_start_) == "localhost") {
                        url.set_empty_host();
                    } else {
                        url.host_end_ = url.path_start_ = static_cast<std::uint32_t>(url.href_.size());
                        url.host_kind_ = host->kind;
                        url.ipv4_ = host->ipv4;
                        url.ipv6_ = host->ipv6;
                    }
                }
                state = State::PathStart;
            }
            break;
        }

        case State::PathStart:
            if (url.special_) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (!enter_query_or_fragment(c) && c != eof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        case State::Path: {
            // The segments of the path in one pass over the input, each encoded
            // straight onto the path and taken back when it is a dot segment.
            std::string& h = url.href_;
            const bool special = url.special_;
            const std::uint8_t stop = special ? PathStop | PathBackslash : PathStop;
            const auto* s = reinterpret_cast<const unsigned char*>(in.data());
            std::ptrdiff_t end = p;
            int d = eof;
            while (true) {
                // The length before the segment's "/"; cutting back to it removes the whole
                // segment.
                const std::size_t mark = h.size();
                h.push_back('/');
                if (!buffer.empty()) {
                    h += buffer;
                    buffer.clear();
                }
                // Bytes from `run` to `end` need no encoding and are copied together; one that
                // does is encoded alone, and a new run begins behind it.
                std::ptrdiff_t run = end;
                for (;;) {
                    while (end < n && !(path_table[s[end]] & (stop | PathEncode))) ++end;
                    if (end == n || (path_table[s[end]] & stop)) break;
                    h.append(in.data() + run, static_cast<std::size_t>(end - run));
                    percent_encode_append(h, slice(end, end + 1), EncodeSet::Path);
                    run = ++end;
                }
                h.append(in.data() + run, static_cast<std::size_t>(end - run));
                d = at(end);
                const bool slash = d == '/' || (special && d == '\\');
                // A view into `h`, valid only until `h` changes, so it is tested before any of the
                // edits below.
                const std::string_view segment = std::string_view(h).substr(mark + 1);
                // The longest spelling, "%2e%2e", has 6 bytes, so longer segments need no
                // comparison.
                if (segment.size() <= 6 && is_double_dot(segment)) {
                    h.resize(mark);
                    url.shorten_path();
                    // A dot segment at the end leaves a final "/": "/a/b/.." becomes "/a/". Before
                    // another segment the next turn writes that slash itself.
                    if (!slash) h.push_back('/');
                } else if (segment.size() <= 3 && is_single_dot(segment)) {
                    h.resize(mark);
                    if (!slash) h.push_back('/');
                } else if (mark == url.path_start_ && url.file_ && is_windows_drive_letter(segment)) {
                    // `mark` is the "/" and the next byte the letter, so this turns "c|" into
                    // "c:", for a drive from `buffer` as well.
                    h[mark + 2] = ':';
                }
                if (!slash) break;
                // Steps over the slash. When it was the last byte, one more turn adds the empty
                // segment that stands for it.
                ++end;
            }
            p = end;
            enter_query_or_fragment(d);
            break;
        }

        case State::OpaquePath: {
            std::ptrdiff_t end = p;
            while (at(end) != eof && at(end) != '?' && at(end) != '#') ++end;
            for (std::ptrdiff_t i = p; i < end; ++i) {
                const auto b = static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
                // Only a space right before the query or fragment is encoded; others stay: "x:a b
                // ?q" becomes "x:a b%20?q".
                if (b == ' ' && (at(i + 1) == '?' || at(i + 1) == '#')) {
                    url.href_ += "%20";
                } else if (b < 0x20 || b >= 0x7F) {
                    percent_encode_append(url.href_, slice(i, i + 1), EncodeSet::C0Control);
                } else {
                    url.href_.push_back(static_cast<char>(b));
                }
            }
            p = end;
            enter_query_or_fragment(at(end));
            break;
        }

        case State::Query: {
            // Only "#" ends the query, so a further "?" is part of it.
            const std::size_t hash = in.find('#', static_cast<std::size_t>(p));
            const std::ptrdiff_t end = hash == std::string_view::npos ? n : static_cast<std::ptrdiff_t>(hash);
            percent_encode_append(url.href_, slice(p, end), url.special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
            p = end;
            if (end < n) {
                url.start_fragment();
                state = State::Fragment;
            }
            break;
        }

        case State::Fragment:
            // Takes all that is left; another "#" stays as it is, since the fragment set does not
            // contain it.
            percent_encode_append(url.href_, rest(p), EncodeSet::Fragment);
            p = n;
            break;
        }
        if (p >= n) break;
    }
    // Waits until all parts are written, because only the finished path shows whether "/." is
    // needed.
    url.finish();
    return result;
}

}  // namespace tarnix::url
