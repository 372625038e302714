// Fuzz target for the URL parser: no input may crash it, and every URL it
// accepts must serialize to a text that parses back to the same serialization.
// An input holding a NUL byte is split there into a base and a relative part.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/form_urlencoded.hpp"
#include "url/origin.hpp"
#include "url/url.hpp"

using tarnix::url::Url;

namespace {

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
    std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()), a.data(),
                 static_cast<int>(b.size()), b.data());
    std::abort();
}

void check_idempotent(const Url& u) {
    const std::string href = u.href();
    auto again = Url::parse(href);
    if (!again) fail("serialization does not parse", href, "");
    const std::string href2 = again->href();
    if (href2 != href) fail("serialization is not idempotent", href, href2);
    (void)tarnix::url::origin_of(u).serialize();

    Url upgraded = u;
    if (upgraded.set_protocol("https")) {
        const std::string h = upgraded.href();
        auto re = Url::parse(h);
        if (!re || re->href() != h) fail("protocol change is not idempotent", href, h);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto u = Url::parse(input)) check_idempotent(*u);

    if (const auto nul = input.find('\0'); nul != std::string_view::npos) {
        if (auto base = Url::parse(input.substr(0, nul))) {
            if (auto rel = Url::parse(input.substr(nul + 1), &*base)) check_idempotent(*rel);
        }
    }

    // Form data survives a serialize-and-parse round trip.
    const auto pairs = tarnix::url::parse_form_urlencoded(input);
    const std::string text = tarnix::url::serialize_form_urlencoded(pairs);
    if (tarnix::url::parse_form_urlencoded(text) != pairs) fail("form data does not round-trip", input, text);
    return 0;
}
