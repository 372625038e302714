#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.hpp"

using tarnix::url::Url;

namespace {

struct Row {
    const char* input;
    const char* base;      // nullptr: parsed as an absolute URL
    const char* expected;  // nullptr: the parser refuses it
};

void check_rows(const Row* begin, const Row* end) {
    for (const Row* r = begin; r != end; ++r) {
        SCOPED_TRACE(std::string("input: ") + r->input + (r->base ? std::string(" base: ") + r->base : ""));
        std::optional<Url> base;
        if (r->base) {
            auto b = Url::parse(r->base);
            ASSERT_TRUE(b.has_value());
            base = *b;
        }
        auto u = Url::parse(r->input, base ? &*base : nullptr);
        if (!r->expected) {
            EXPECT_FALSE(u.has_value()) << "parsed as " << u->href();
            continue;
        }
        ASSERT_TRUE(u.has_value()) << message(u.error());
        EXPECT_EQ(u->href(), r->expected);
        // Serializing is idempotent.
        auto again = Url::parse(u->href());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->href(), u->href());
    }
}

}  // namespace

TEST(UrlParser, ExamplesOfTheStandard) {
    const Row rows[] = {
        {"https:example.org", nullptr, "https://example.org/"},
        {"https://////example.com///", nullptr, "https://example.com///"},
        {"https://example.com/././foo", nullptr, "https://example.com/foo"},
        {"hello:world", "https://example.com/", "hello:world"},
        {"https:example.org", "https://example.com/", "https://example.com/example.org"},
        {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
        {"example", "https://example.com/demo", "https://example.com/example"},
        {"file:///C|/demo", nullptr, "file:///C:/demo"},
        {"..", "file:///C:/demo", "file:///C:/"},
        {"file://loc%61lhost/", nullptr, "file:///"},
        {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
        {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
        {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
        {"https://ex ample.org/", nullptr, nullptr},
        {"example", nullptr, nullptr},
        {"https://example.com:demo", nullptr, nullptr},
        {"http://[www.example.com]/", nullptr, nullptr},
        {"https://example.org//", nullptr, "https://example.org//"},
        {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
        {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
        {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
        {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
        {"web+demo:/path/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
        {"https://faß.example/", nullptr, "https://xn--fa-hia.example/"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, TrimmingTabsNewlinesAndBackslashes) {
    const Row rows[] = {
        {"  \x01http://example.com/ \x1f", nullptr, "http://example.com/"},
        {"ht\ttp://ex\nample.com/a\rb", nullptr, "http://example.com/ab"},
        {"HTTPS://EXAMPLE.COM", nullptr, "https://example.com/"},
        {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b"},
        {"http:/\\/\\example.com/", nullptr, "http://example.com/"},
        {"sc:\\a\\b", nullptr, "sc:\\a\\b"},
        {"sc://host\\a/b", nullptr, nullptr},  // "\" is a forbidden host code point of an opaque host
        {"sc://host/a\\b", nullptr, "sc://host/a\\b"},
        {"http:example.com", nullptr, "http://example.com/"},
        {"1http://x/", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, PortsAndDefaultPorts) {
    const Row rows[] = {
        {"http://example.com:80/", nullptr, "http://example.com/"},
        {"https://example.com:443", nullptr, "https://example.com/"},
        {"ws://x:80", nullptr, "ws://x/"},
        {"wss://x:443/", nullptr, "wss://x/"},
        {"ftp://x:21/", nullptr, "ftp://x/"},
        {"http://x:0080/", nullptr, "http://x/"},
        {"http://x:8080", nullptr, "http://x:8080/"},
        {"https://x:80/", nullptr, "https://x:80/"},
        {"http://x:0/", nullptr, "http://x:0/"},
        {"http://x:65535/", nullptr, "http://x:65535/"},
        {"http://x:65536/", nullptr, nullptr},
        {"http://x:99999999999999999999/", nullptr, nullptr},
        {"http://x:/", nullptr, "http://x/"},
        {"http://x:", nullptr, "http://x/"},
        {"http://x:a/", nullptr, nullptr},
        {"http://x:8 0/", nullptr, nullptr},
        {"http://:80/", nullptr, nullptr},
        {"sc://x:80/", nullptr, "sc://x:80/"},
        {"sc://x:/", nullptr, "sc://x/"},
        {"file://x:1/", nullptr, nullptr},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, Ipv4Forms) {
    const Row rows[] = {
        {"http://2130706433/", nullptr, "http://127.0.0.1/"},
        {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        {"http://0x7F000001", nullptr, "http://127.0.0.1/"},
        {"http://0300.0250.1.1/", nullptr, "http://192.168.1.1/"},
        {"http://127.1/", nullptr, "http://127.0.0.1/"},
        {"http://192.168.001.1/", nullptr, "http://192.168.1.1/"},
        {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
        {"http://0/", nullptr, "http://0.0.0.0/"},
        {"http://%30/", nullptr, "http://0.0.0.0/"},
        {"http://0x/", nullptr, "http://0.0.0.0/"},
        {"http://0x.0x.0/", nullptr, "http://0.0.0.0/"},
        {"http://1.0x/", nullptr, "http://1.0.0.0/"},
        {"http://4294967295/", nullptr, "http://255.255.255.255/"},
        {"http://1.2.65535/", nullptr, "http://1.2.255.255/"},
        {"http://4294967296/", nullptr, nullptr},
        {"http://0xffffffff1/", nullptr, nullptr},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://1.2.3.4.5/", nullptr, nullptr},
        {"http://1.2.3.09/", nullptr, nullptr},
        {"http://09/", nullptr, nullptr},
        {"http://foo.123/", nullptr, nullptr},
        {"http://foo.0x4/", nullptr, nullptr},
        {"http://example.255/", nullptr, nullptr},
        {"http://1.2.3.4.5.foo/", nullptr, "http://1.2.3.4.5.foo/"},
        {"http://123.foo/", nullptr, "http://123.foo/"},
        {"http://0x1g/", nullptr, "http://0x1g/"},
        {"sc://127.1/", nullptr, "sc://127.1/"},
        {"sc://0x7f.1/", nullptr, "sc://0x7f.1/"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, Ipv6AndItsCompressedSerialization) {
    const Row rows[] = {
        {"http://[2001:0db8:0000:0000:0000:0000:0000:0001]/", nullptr, "http://[2001:db8::1]/"},
        {"http://[2001:DB8:85A3:0:0:8A2E:370:7334]/", nullptr, "http://[2001:db8:85a3::8a2e:370:7334]/"},
        {"http://[0:f:0:0:f:f:0:0]/", nullptr, "http://[0:f::f:f:0:0]/"},
        {"http://[1:0:0:0:2:0:0:3]/", nullptr, "http://[1::2:0:0:3]/"},
        {"http://[1:0:3:4:5:6:7:8]/", nullptr, "http://[1:0:3:4:5:6:7:8]/"},
        {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
        {"http://[0:0::1]/", nullptr, "http://[::1]/"},
        {"http://[1::]/", nullptr, "http://[1::]/"},
        {"http://[::ffff:192.168.1.1]:8080/", nullptr, "http://[::ffff:c0a8:101]:8080/"},
        {"http://[::127.0.0.1]/", nullptr, "http://[::7f00:1]/"},
        {"sc://[::1]/", nullptr, "sc://[::1]/"},
        {"http://[0:0::1%5D/", nullptr, nullptr},
        {"http://[0:0::%31]/", nullptr, nullptr},
        {"http://[::1:2:3:4:5:6:7:8]/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7]/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
        {"http://[1::2::3]/", nullptr, nullptr},
        {"http://[:1]/", nullptr, nullptr},
        {"http://[1:]/", nullptr, nullptr},
        {"http://[12345::]/", nullptr, nullptr},
        {"http://[::1.2.3]/", nullptr, nullptr},
        {"http://[::1.2.3.4.5]/", nullptr, nullptr},
        {"http://[::01.2.3.4]/", nullptr, nullptr},
        {"http://[::256.2.3.4]/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
        {"http://[::1]x/", nullptr, nullptr},
        {"http://[::1/", nullptr, nullptr},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, DomainsThroughUts46) {
    const Row rows[] = {
        {"http://bücher.example/", nullptr, "http://xn--bcher-kva.example/"},
        {"http://EXAMPLE.xn--p1ai/", nullptr, "http://example.xn--p1ai/"},
        {"http://XN--BCHER-KVA.example/", nullptr, "http://xn--bcher-kva.example/"},
        {"http://example%2Ecom/", nullptr, "http://example.com/"},
        {"http://%41.com/", nullptr, "http://a.com/"},
        {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", nullptr, "http://ex.com/"},  // full-width letters
        {"http://a\xC2\xAD" "b.example/", nullptr, "http://ab.example/"},         // soft hyphen is ignored
        {"http://stra\xE1\xBA\x9E" "e.example/", nullptr, "http://xn--strae-oqa.example/"},  // capital sharp s is sharp s
        {"http://STRA\xC3\x9F" "E.example/", nullptr, "http://xn--strae-oqa.example/"},
        {"http://example\xE3\x80\x82" "com/", nullptr, "http://example.com/"},    // ideographic full stop
        {"http://-x.example/", nullptr, "http://-x.example/"},
        {"http://ab--cd.example/", nullptr, "http://ab--cd.example/"},
        {"http://x.ExAmPlE./", nullptr, "http://x.example./"},
        {"http://a..b/", nullptr, "http://a..b/"},
        {"http://under_score.example/", nullptr, "http://under_score.example/"},
        {"http://a*b.example/", nullptr, "http://a*b.example/"},
        {"http://a%2Fb/", nullptr, nullptr},
        {"http://a%25b/", nullptr, nullptr},
        {"http://a%00b/", nullptr, nullptr},
        {"http://a\xE2\x80\x8D" "b.example/", nullptr, nullptr},  // a joiner outside its context
        {"http://xn--a.example/", nullptr, "http://xn--a.example/"},  // an ASCII name is only lower-cased
        {"http://xn--a.\xC3\x9F/", nullptr, nullptr},                     // the same label beside a non-ASCII one
        {"http://a^b/", nullptr, nullptr},
        {"http://a|b/", nullptr, nullptr},
        {"http://a<b/", nullptr, nullptr},
        {"http://%ef%bf%bd/", nullptr, nullptr},
        {"http://%ff/", nullptr, nullptr},
        {"http://\xE2\x84\x80.com/", nullptr, nullptr},  // maps to "a/c"
        {"http://./", nullptr, "http://./"},
        {"http://../", nullptr, "http://../"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, OpaqueHostsOfNonSpecialSchemes) {
    const Row rows[] = {
        {"sc://EXAMPLE.COM/", nullptr, "sc://EXAMPLE.COM/"},
        {"sc://example%2Ecom/", nullptr, "sc://example%2Ecom/"},
        {"sc://faß.example/", nullptr, "sc://fa%C3%9F.example/"},
        {"sc://0x/", nullptr, "sc://0x/"},
        {"sc://%/", nullptr, "sc://%/"},
        {"sc://a\x7F" "b/", nullptr, "sc://a%7Fb/"},
        {"chrome-extension://ABCdef/popup.html", nullptr, "chrome-extension://ABCdef/popup.html"},
        {"tarnix://settings", nullptr, "tarnix://settings"},
        {"sc://", nullptr, "sc://"},
        {"sc:///x", nullptr, "sc:///x"},
        {"sc://a b/", nullptr, nullptr},
        {"sc://a^b/", nullptr, nullptr},
        {"sc://a|b/", nullptr, nullptr},
        {"sc://a<b/", nullptr, nullptr},
        {"sc://@/", nullptr, nullptr},
        {"sc://:/", nullptr, nullptr},
        {"sc://a@/", nullptr, nullptr},
        {"sc://u:p@h:1/p?q#f", nullptr, "sc://u:p@h:1/p?q#f"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, UserinfoIsEncodedAndSplitAtTheFirstColon) {
    const Row rows[] = {
        {"http://user:pa:ss@host/", nullptr, "http://user:pa%3Ass@host/"},
        {"http://a@b@host/", nullptr, "http://a%40b@host/"},
        {"http://a@b:c@host/", nullptr, "http://a%40b:c@host/"},
        {"http://:pass@host/", nullptr, "http://:pass@host/"},
        {"http://user:@host/", nullptr, "http://user@host/"},
        {"http://@host/", nullptr, "http://host/"},
        {"http://:@host/", nullptr, "http://host/"},
        {"http://@/", nullptr, nullptr},
        {"http://user@/", nullptr, nullptr},
        {"http://us er@host/", nullptr, "http://us%20er@host/"},
        {"http://ü;=[]@host/", nullptr, "http://%C3%BC%3B%3D%5B%5D@host/"},
        {"http://a%40b@host/", nullptr, "http://a%40b@host/"},
        {"http://user@host:8080/", nullptr, "http://user@host:8080/"},
        {"http://host/@x", nullptr, "http://host/@x"},
        {"http://a@host?b@c", nullptr, "http://a@host/?b@c"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, PathsDotSegmentsAndEncoding) {
    const Row rows[] = {
        {"http://a/b/c/./../../g", nullptr, "http://a/g"},
        {"http://a/b/%2e%2E/c", nullptr, "http://a/c"},
        {"http://a/b/.%2e", nullptr, "http://a/"},
        {"http://a/b/%2E./c", nullptr, "http://a/c"},
        {"http://a/b/%2e", nullptr, "http://a/b/"},
        {"http://a/b/%2e/c", nullptr, "http://a/b/c"},
        {"http://a/..", nullptr, "http://a/"},
        {"http://a/../../..", nullptr, "http://a/"},
        {"http://a/b/..?q", nullptr, "http://a/?q"},
        {"http://a/b/.#f", nullptr, "http://a/b/#f"},
        {"http://a/.../x", nullptr, "http://a/.../x"},
        {"http://a/%2e%2e%2e", nullptr, "http://a/%2e%2e%2e"},
        {"http://a/b\\..\\c", nullptr, "http://a/c"},
        {"http://a", nullptr, "http://a/"},
        {"http://a?x", nullptr, "http://a/?x"},
        {"http://a#x", nullptr, "http://a/#x"},
        {"http://x/a^b{c}`d|e", nullptr, "http://x/a%5Eb%7Bc%7D%60d|e"},
        {"http://x/ü \"<>", nullptr, "http://x/%C3%BC%20%22%3C%3E"},
        {"http://x/%zz%2", nullptr, "http://x/%zz%2"},
        {"http://x/a%2fb", nullptr, "http://x/a%2fb"},
        {"http://x/\xFF", nullptr, "http://x/%EF%BF%BD"},
        {"sc:/a/../b", nullptr, "sc:/b"},
        {"sc:/.//p", nullptr, "sc:/.//p"},
        {"sc://h/a/./b/../c", nullptr, "sc://h/a/c"},
        {"sc://h", nullptr, "sc://h"},
        {"sc://h?q", nullptr, "sc://h?q"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, QueriesAndFragments) {
    const Row rows[] = {
        {"http://x/?a b'c\"<>#", nullptr, "http://x/?a%20b%27c%22%3C%3E#"},
        {"sc://x/?a b'c", nullptr, "sc://x/?a%20b'c"},
        {"http://x/?ü`{}", nullptr, "http://x/?%C3%BC`{}"},
        {"http://x/#a b`c\"<>#", nullptr, "http://x/#a%20b%60c%22%3C%3E#"},
        {"http://x/#ü{}", nullptr, "http://x/#%C3%BC{}"},
        {"http://x/?", nullptr, "http://x/?"},
        {"http://x/#", nullptr, "http://x/#"},
        {"http://x/??##", nullptr, "http://x/??##"},
        {"http://x/?\x01" "a", nullptr, "http://x/?%01a"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, OpaquePaths) {
    const Row rows[] = {
        {"mailto:User@Example.COM", nullptr, "mailto:User@Example.COM"},
        {"view-source:https://example.com", nullptr, "view-source:https://example.com"},
        {"data:text/plain,a b", nullptr, "data:text/plain,a b"},
        {"about:blank", nullptr, "about:blank"},
        {"ABOUT:BLANK", nullptr, "about:BLANK"},
        {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
        {"tel:+1-555", nullptr, "tel:+1-555"},
        {"blob:https://a.example/uuid", nullptr, "blob:https://a.example/uuid"},
        {"a:b ?c", nullptr, "a:b%20?c"},
        {"a:b  #c", nullptr, "a:b %20#c"},
        {"a:b  ", nullptr, "a:b"},
        {"a:\x01" "b", nullptr, "a:%01b"},
        {"sc:ü\x7F", nullptr, "sc:%C3%BC%7F"},
        {"sc:a?b c#d e", nullptr, "sc:a?b%20c#d%20e"},
        {"sc:", nullptr, "sc:"},
        {"a+b-c.d:x", nullptr, "a+b-c.d:x"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, RelativeReferencesAgainstABase) {
    const char* base = "http://a/b/c/d;p?q";
    const Row rows[] = {
        {"g:h", base, "g:h"},
        {"g", base, "http://a/b/c/g"},
        {"./g", base, "http://a/b/c/g"},
        {"g/", base, "http://a/b/c/g/"},
        {"/g", base, "http://a/g"},
        {"//g", base, "http://g/"},
        {"?y", base, "http://a/b/c/d;p?y"},
        {"g?y", base, "http://a/b/c/g?y"},
        {"#s", base, "http://a/b/c/d;p?q#s"},
        {"g#s", base, "http://a/b/c/g#s"},
        {";x", base, "http://a/b/c/;x"},
        {"", base, "http://a/b/c/d;p?q"},
        {".", base, "http://a/b/c/"},
        {"./", base, "http://a/b/c/"},
        {"..", base, "http://a/b/"},
        {"../g", base, "http://a/b/g"},
        {"../..", base, "http://a/"},
        {"../../../g", base, "http://a/g"},
        {"/./g", base, "http://a/g"},
        {"/../g", base, "http://a/g"},
        {"g.", base, "http://a/b/c/g."},
        {".g", base, "http://a/b/c/.g"},
        {"g..", base, "http://a/b/c/g.."},
        {"./../g", base, "http://a/b/g"},
        {"g;x=1/../y", base, "http://a/b/c/y"},
        {"g?y/./x", base, "http://a/b/c/g?y/./x"},
        {"g#s/../x", base, "http://a/b/c/g#s/../x"},
        {"http:g", base, "http://a/b/c/g"},
        {"https:g", base, "https://g/"},
        {"\\\\g\\x", base, "http://g/x"},
        {"//u@g:81/x", base, "http://u@g:81/x"},
        {"http://user@a/b", "http://a/", "http://user@a/b"},
        {"x", "sc://h/a/b", "sc://h/a/x"},
        {"//h2/y", "sc://h/a/b", "sc://h2/y"},
        {"/y", "sc://u@h:1/a", "sc://u@h:1/y"},
        {"#x", "mailto:a@b", "mailto:a@b#x"},
        {"#x", "mailto:a@b?q#f", "mailto:a@b?q#x"},
        {"x", "mailto:a@b", nullptr},
        {"?x", "mailto:a@b", nullptr},
        {"x", "sc:opaque", nullptr},
    };
    check_rows(std::begin(rows), std::end(rows));
}

TEST(UrlParser, FileUrlsAndWindowsDriveLetters) {
    const Row rows[] = {
        {"file:///C:/x", nullptr, "file:///C:/x"},
        {"file:C|\\x", nullptr, "file:///C:/x"},
        {"file://C:/x", nullptr, "file:///C:/x"},
        {"file://localhost/x", nullptr, "file:///x"},
        {"file://LOCALHOST/x", nullptr, "file:///x"},
        {"file://host/x", nullptr, "file://host/x"},
        {"file://HOST/x", nullptr, "file://host/x"},
        {"file://host/C:/x", nullptr, "file://host/C:/x"},
        {"file:/x", nullptr, "file:///x"},
        {"file:x", nullptr, "file:///x"},
        {"file:", nullptr, "file:///"},
        {"file:?q", nullptr, "file:///?q"},
        {"file://host?q", nullptr, "file://host/?q"},
        {"file:///C:/../..", nullptr, "file:///C:/"},
        {"file:///C|/../x", nullptr, "file:///C:/x"},
        {"file:///x/C:/", nullptr, "file:///x/C:/"},
        {"file://[::1]/x", nullptr, "file://[::1]/x"},
        {"file://a b/", nullptr, nullptr},
        {"/C:/y", "file:///C:/x", "file:///C:/y"},
        {"/y", "file:///C:/x", "file:///C:/y"},
        {"//h/y", "file:///C:/x", "file://h/y"},
        {"..\\..", "file:///C:/a/b", "file:///C:/"},
        {"y", "file:///a/b", "file:///a/y"},
        {"D:/y", "file:///C:/a/b", "d:/y"},
        {"D|/y", "file:///C:/a/b", "file:///D:/y"},
        {"?q", "file:///a/b?p", "file:///a/b?q"},
        {"", "file://h/a?p#f", "file://h/a?p"},
        {"x", "file://h/a", "file://h/x"},
        {"file:x", "file:///a/b", "file:///a/x"},
    };
    check_rows(std::begin(rows), std::end(rows));
}

namespace {

// A host as the address bar gives it, and its serialization (nullptr: refused).
struct HostRow {
    const char* host;
    const char* expected;
};

void check_hosts(const HostRow* begin, const HostRow* end) {
    for (const HostRow* r = begin; r != end; ++r) {
        SCOPED_TRACE(std::string("host: ") + r->host);
        auto u = Url::parse(std::string("https://") + r->host + "/x");
        if (!r->expected) {
            EXPECT_FALSE(u.has_value()) << "parsed as " << u->href();
            continue;
        }
        ASSERT_TRUE(u.has_value()) << message(u.error());
        EXPECT_EQ(u->host(), std::string(r->expected));
    }
}

}  // namespace

// The shared cases of hosts through IDNA, in the current rules: an ASCII name is
// only lower-cased (however its "xn--" labels decode); anything else goes
// through the full mapping and checks and fails on any error.
TEST(UrlHosts, SharedIdnaCases) {
    const std::string long_label = "x01234567890123456789012345678901234567890123456789012345678901x";
    const std::string long_name =
        "01234567890123456789012345678901234567890123456789.01234567890123456789012345678901234567890123456789."
        "01234567890123456789012345678901234567890123456789.01234567890123456789012345678901234567890123456789."
        "0123456789012345678901234567890123456789012345678";
    const HostRow rows[] = {
        // Hyphens anywhere.
        {"aa--", "aa--"},
        {"a\u2020--", "xn--a---kp0a"},
        {"ab--c", "ab--c"},
        {"-x", "-x"},
        {"-\u2020", "xn----xhn"},
        {"-x.xn--zca", "-x.xn--zca"},
        {"-x.\u00DF", "-x.xn--zca"},
        {"x-.xn--zca", "x-.xn--zca"},
        {"x-.\u00DF", "x-.xn--zca"},
        // Empty labels.
        {"x..xn--zca", "x..xn--zca"},
        {"x..\u00DF", "x..xn--zca"},
        // Punycode that does not decode: kept in an ASCII name, refused beside Unicode.
        {"xn--a", "xn--a"},
        {"xn--a.xn--zca", "xn--a.xn--zca"},
        {"xn--a.\u00DF", nullptr},
        {"xn--ls8h=", "xn--ls8h="},
        {"xn--te\u0161la", nullptr},
        {"xn--zca.xn--zca", "xn--zca.xn--zca"},
        {"xn--zca.\u00DF", "xn--zca.xn--zca"},
        {"ab--c.xn--zca", "ab--c.xn--zca"},
        {"ab--c.\u00DF", "ab--c.xn--zca"},
        {"XN--A.Example", "xn--a.example"},
        {"xn--8i7caa.famitei.net", "xn--8i7caa.famitei.net"},  // decodes to code points that are mapped
        // Joiners.
        {"\u200D.example", nullptr},
        {"xn--1ug.example", "xn--1ug.example"},
        // Bidi rules.
        {"\u064Aa", nullptr},
        {"\u064A.", "xn--mhb."},
        {"1.\u064A", "1.xn--mhb"},
        {"\u064A.1", nullptr},
        {"xn--mhb.1", nullptr},  // ends in a number that is no IPv4 address
        {"xn--a-yoc", "xn--a-yoc"},
        // Nontransitional processing keeps the joiners where their context allows them.
        {"\u0DC1\u0DCA\u200D\u0DBB\u0DD3", "xn--10cl1a0b660p"},
        {"\u0646\u0627\u0645\u0647\u200C\u0627\u06CC", "xn--mgba3gch31f060k"},
        // The replacement character.
        {"\uFFFD.com", nullptr},
        {"xn--zn7c.com", "xn--zn7c.com"},
        // No DNS length limits.
        {long_label.c_str(), long_label.c_str()},
        // Ignored code points, and a name of nothing else.
        {"a\u00ADb", "ab"},
        {"a%C2%ADb", "ab"},
        {"\u00AD", nullptr},
        {"%C2%AD", nullptr},
        {"xn--", "xn--"},
        // Symbols are valid without the STD3 rules.
        {"\u2260", "xn--1ch"},
        {"\u226E", "xn--gdh"},
        {"\u226F", "xn--hdh"},
        // Forbidden code points still refuse an ASCII name.
        {"a b", nullptr},
        {"a%20b", nullptr},
        {"a%b", nullptr},
    };
    check_hosts(std::begin(rows), std::end(rows));
    const std::string long_rows[][2] = {
        {long_label.substr(0, long_label.size() - 1) + "\u2020",
         "xn--" + long_label.substr(0, long_label.size() - 1) + "-6963b"},
        {long_label + ".\u00DF", long_label + ".xn--zca"},
        {long_name + ".x", long_name + ".x"},
        {long_name + ".\u00DF", long_name + ".xn--zca"},
    };
    for (const auto& [host, expected] : long_rows) {
        const HostRow row{host.c_str(), expected.c_str()};
        check_hosts(&row, &row + 1);
    }
}

// Letters newer than the system's Unicode tables map and pass as the current IDNA data says.
TEST(UrlHosts, IdnaDataNewerThanTheSystemsUnicode) {
    const HostRow rows[] = {
        {"\u1C89.example", "xn--d4f.example"},      // Cyrillic capital tje maps to its small letter
        {"\uA7CB.test", "xn--3na.test"},            // capital ram's horn
        {"\uA7DC.test", "xn--dia.test"},            // capital lambda with stroke
        {"\U00010D50\U00010D51", "xn--dh0dc"},      // a right-to-left script
        {"\U00016EA0.test", "xn--zs0f.test"},
        {"stra\u1E9Ee", "xn--strae-oqa"},           // capital sharp s is sharp s
    };
    check_hosts(std::begin(rows), std::end(rows));
}
