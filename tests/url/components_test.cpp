#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/form_urlencoded.hpp"
#include "url/origin.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace u = tarnix::url;

namespace {
u::Url parsed(const char* text) {
    auto r = u::Url::parse(text);
    EXPECT_TRUE(r.has_value()) << text;
    return r ? *r : u::Url{};
}
}  // namespace

TEST(UrlComponents, ExposeTheRecordFields) {
    const u::Url a = parsed("https://us%20er:pw@[::1]:8443/a/b?q=1#frag");
    EXPECT_EQ(a.scheme(), "https");
    EXPECT_TRUE(a.is_special());
    EXPECT_EQ(a.username(), "us%20er");
    EXPECT_EQ(a.password(), "pw");
    EXPECT_EQ(a.host(), "[::1]");
    EXPECT_EQ(a.host_kind(), u::HostKind::Ipv6);
    EXPECT_EQ(a.port(), 8443);
    EXPECT_EQ(a.path(), "/a/b");
    EXPECT_EQ(a.query(), "q=1");
    EXPECT_EQ(a.fragment(), "frag");
    EXPECT_EQ(a.serialize(true), "https://us%20er:pw@[::1]:8443/a/b?q=1");

    const u::Url b = parsed("mailto:x@y");
    EXPECT_FALSE(b.has_host());
    EXPECT_TRUE(b.has_opaque_path());
    EXPECT_FALSE(b.query().has_value());

    EXPECT_EQ(parsed("http://10.0.0.1/").host_kind(), u::HostKind::Ipv4);
    EXPECT_EQ(parsed("http://10.0.0.1/").ipv4(), 0x0A000001u);
    EXPECT_EQ(parsed("sc://x/").host_kind(), u::HostKind::Opaque);
    EXPECT_EQ(parsed("file:///x").host_kind(), u::HostKind::Empty);
    EXPECT_EQ(parsed("http://x/").host_kind(), u::HostKind::Domain);
    EXPECT_EQ(parsed("http://x:80/").port(), std::nullopt);
}

TEST(UrlComponents, ParseErrorsNameTheirCause) {
    struct Row {
        const char* input;
        u::ParseError error;
    };
    const Row rows[] = {
        {"http://x:99999/", u::ParseError::InvalidPort},
        {"http://x:1a/", u::ParseError::InvalidPort},
        {"http://1.2.3.256/", u::ParseError::InvalidIpv4Address},
        {"http://[::g]/", u::ParseError::InvalidIpv6Address},
        {"http://a%2Fb/", u::ParseError::InvalidDomainCharacter},
        {"sc://a b/", u::ParseError::InvalidDomainCharacter},
        {"http:///", u::ParseError::EmptyHost},
        {"http://xn--a.\u00DF/", u::ParseError::IdnaError},
        {"/x", u::ParseError::RelativeUrlWithoutBase},
    };
    for (const auto& r : rows) {
        auto p = u::Url::parse(r.input);
        ASSERT_FALSE(p.has_value()) << r.input;
        EXPECT_EQ(p.error(), r.error) << r.input;
    }
    EXPECT_EQ(u::message(u::ParseError::InvalidPort), "invalid port number");
    EXPECT_EQ(u::message(u::ParseError::RelativeUrlWithoutBase), "relative URL without a base");
}

TEST(UrlProtocolSetter, SwitchesBetweenSpecialSchemesOnly) {
    struct Row {
        const char* url;
        const char* value;
        bool changed;
        const char* after;
    };
    const Row rows[] = {
        {"http://example.com/a?b#c", "https", true, "https://example.com/a?b#c"},
        {"http://example.com:443/", "https", true, "https://example.com/"},
        {"http://example.com:80/", "https", true, "https://example.com/"},
        {"http://example.com:8080/", "https", true, "https://example.com:8080/"},
        {"https://example.com:80/", "http", true, "http://example.com/"},
        {"http://example.com/", "HTTPS:ignored", true, "https://example.com/"},
        {"http://example.com/", "ht\ttps", true, "https://example.com/"},
        {"http://example.com/", "ws", true, "ws://example.com/"},
        {"http://example.com/", "sc", false, "http://example.com/"},
        {"sc://example.com/", "http", false, "sc://example.com/"},
        {"sc://example.com/", "other", true, "other://example.com/"},
        {"http://u@example.com/", "file", false, "http://u@example.com/"},
        {"http://example.com:81/", "file", false, "http://example.com:81/"},
        {"http://example.com/", "file", true, "file://example.com/"},
        {"file:///x", "http", false, "file:///x"},
        {"http://example.com/", "ht tp", false, "http://example.com/"},
        {"http://example.com/", "1http", false, "http://example.com/"},
        {"http://example.com/", "", false, "http://example.com/"},
    };
    for (const auto& r : rows) {
        u::Url url = parsed(r.url);
        EXPECT_EQ(url.set_protocol(r.value), r.changed) << r.url << " <- " << r.value;
        EXPECT_EQ(url.href(), r.after) << r.url << " <- " << r.value;
    }
}

TEST(UrlOrigin, TuplesAndOpaqueOrigins) {
    struct Row {
        const char* url;
        const char* origin;
    };
    const Row rows[] = {
        {"https://example.com:443/a?b", "https://example.com"},
        {"http://example.com:8080/", "http://example.com:8080"},
        {"HTTP://Bücher.Example/", "http://xn--bcher-kva.example"},
        {"ws://x:81/", "ws://x:81"},
        {"wss://x/", "wss://x"},
        {"ftp://x:21/", "ftp://x"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"blob:https://a.example:444/uuid", "https://a.example:444"},
        {"blob:ftp://x/", "null"},
        {"blob:not a url", "null"},
        {"file:///x", "null"},
        {"data:text/plain,x", "null"},
        {"about:blank", "null"},
        {"sc://host/", "null"},
    };
    for (const auto& r : rows) EXPECT_EQ(u::origin_of(parsed(r.url)).serialize(), r.origin) << r.url;
    EXPECT_EQ(u::origin_of(parsed("https://a/x")), u::origin_of(parsed("https://a:443/y")));
    EXPECT_FALSE(u::origin_of(parsed("https://a/")) == u::origin_of(parsed("http://a/")));
    EXPECT_FALSE(u::origin_of(parsed("data:x")) == u::origin_of(parsed("data:x")));
}

TEST(FormUrlencoded, ParserSplitsDecodesAndReplacesPlus) {
    using Pairs = std::vector<u::FormPair>;
    struct Row {
        const char* input;
        Pairs pairs;
    };
    const Row rows[] = {
        {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
        {"a+b=c%20d", {{"a b", "c d"}}},
        {"&&a&=b&c=", {{"a", ""}, {"", "b"}, {"c", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"%zz=%FF", {{"%zz", "\xEF\xBF\xBD"}}},
        {"x=%C3%BC%2B", {{"x", "\xC3\xBC+"}}},
        {"", {}},
        {"uilocation=tab&x=id%3Dabc%26uc", {{"uilocation", "tab"}, {"x", "id=abc&uc"}}},
    };
    for (const auto& r : rows) EXPECT_EQ(u::parse_form_urlencoded(r.input), r.pairs) << r.input;
}

TEST(FormUrlencoded, ByteSerializer) {
    EXPECT_EQ(u::form_urlencode_bytes("a b&c"), "a+b%26c");
    EXPECT_EQ(u::form_urlencode_bytes("\xC3\xBC"), "%C3%BC");
    EXPECT_EQ(u::form_urlencode_bytes("*-._AZaz09"), "*-._AZaz09");
    EXPECT_EQ(u::form_urlencode_bytes("~!'()+=/?"), "%7E%21%27%28%29%2B%3D%2F%3F");
    EXPECT_EQ(u::form_urlencode_bytes(std::string("\0\x7F", 2)), "%00%7F");
    EXPECT_EQ(u::serialize_form_urlencoded({{"q", "a b"}, {"x y", ""}}), "q=a+b&x+y=");
}

TEST(PercentEncode, SetsDifferWhereTheStandardSaysSo) {
    struct Row {
        char c;
        bool fragment, query, special_query, path, userinfo, component, form;
    };
    const Row rows[] = {
        {' ', true, true, true, true, true, true, true},
        {'`', true, false, false, true, true, true, true},
        {'#', false, true, true, true, true, true, true},
        {'\'', false, false, true, false, false, false, true},
        {'?', false, false, false, true, true, true, true},
        {'^', false, false, false, true, true, true, true},
        {'{', false, false, false, true, true, true, true},
        {'/', false, false, false, false, true, true, true},
        {'|', false, false, false, false, true, true, true},
        {'%', false, false, false, false, false, true, true},
        {'+', false, false, false, false, false, true, true},
        {'~', false, false, false, false, false, false, true},
        {'a', false, false, false, false, false, false, false},
    };
    for (const auto& r : rows) {
        const auto c = static_cast<unsigned char>(r.c);
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::Fragment), r.fragment) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::Query), r.query) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::SpecialQuery), r.special_query) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::Path), r.path) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::Userinfo), r.userinfo) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::Component), r.component) << r.c;
        EXPECT_EQ(u::in_encode_set(c, u::EncodeSet::FormUrlencoded), r.form) << r.c;
        EXPECT_FALSE(u::in_encode_set(c, u::EncodeSet::C0Control)) << r.c;
    }
    EXPECT_TRUE(u::in_encode_set(0x1F, u::EncodeSet::C0Control));
    EXPECT_TRUE(u::in_encode_set(0x7F, u::EncodeSet::C0Control));
    EXPECT_TRUE(u::in_encode_set(0x80, u::EncodeSet::C0Control));
    EXPECT_EQ(u::percent_decode("a%41b%4%zz%c3%a9"), "aAb%4%zz\xC3\xA9");
    EXPECT_EQ(u::to_valid_utf8("a\xFF\xE2\x82" "b\xED\xA0\x80"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(HostParser, SpecialAndOpaqueForms) {
    struct Row {
        const char* input;
        const char* special;  // nullptr: refused
        const char* opaque;
    };
    const Row rows[] = {
        {"EXAMPLE.COM", "example.com", "EXAMPLE.COM"},
        {"example%2Ecom", "example.com", "example%2Ecom"},
        {"fa\xC3\x9F.example", "xn--fa-hia.example", "fa%C3%9F.example"},
        {"0", "0.0.0.0", "0"},
        {"%30", "0.0.0.0", "%30"},
        {"0x", "0.0.0.0", "0x"},
        {"0xffffffff1", nullptr, "0xffffffff1"},
        {"[0:0::1]", "[::1]", "[::1]"},
        {"[0:0::1%5D", nullptr, nullptr},
        {"[0:0::%31]", nullptr, nullptr},
        {"09", nullptr, "09"},
        {"example.255", nullptr, "example.255"},
        {"example^example", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        auto s = u::parse_host(r.input, false);
        auto o = u::parse_host(r.input, true);
        if (r.special) {
            ASSERT_TRUE(s.has_value()) << r.input;
            EXPECT_EQ(s->text, r.special) << r.input;
        } else {
            EXPECT_FALSE(s.has_value()) << r.input;
        }
        if (r.opaque) {
            ASSERT_TRUE(o.has_value()) << r.input;
            EXPECT_EQ(o->text, r.opaque) << r.input;
        } else {
            EXPECT_FALSE(o.has_value()) << r.input;
        }
    }
    EXPECT_EQ(u::serialize_ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1");
    EXPECT_EQ(u::serialize_ipv4(0xC0A80101u), "192.168.1.1");
    EXPECT_TRUE(u::ends_in_a_number("a.1."));
    EXPECT_TRUE(u::ends_in_a_number("a.0x"));
    EXPECT_FALSE(u::ends_in_a_number("1.a"));
    EXPECT_FALSE(u::ends_in_a_number(""));
}
