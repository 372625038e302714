#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/proxy_address.hpp"

using tarnix::state::ProxyKind;
using tarnix::state::ProxyLogin;
using tarnix::state::UpstreamProxy;
namespace st = tarnix::state;

TEST(ProxyAddress, AcceptedForms) {
    struct Row {
        const char* text;
        UpstreamProxy expected;
    };
    const Row rows[] = {
        {"  socks5://10.1.2.3:1080 \t", {"10.1.2.3", 1080, ProxyKind::Socks5, std::nullopt}},
        {"10.1.2.3:3128", {"10.1.2.3", 3128, ProxyKind::Http, std::nullopt}},
        {"proxy.example", {"proxy.example", 80, ProxyKind::Http, std::nullopt}},
        {"https://Proxy.Example", {"proxy.example", 443, ProxyKind::Https, std::nullopt}},
        {"socks4a://proxy.example", {"proxy.example", 1080, ProxyKind::Socks4, std::nullopt}},
        {"socks4://proxy.example:1081", {"proxy.example", 1081, ProxyKind::Socks4, std::nullopt}},
        {"SOCKS5H://proxy.example:9050", {"proxy.example", 9050, ProxyKind::Socks5, std::nullopt}},
        {"http://proxy.example:8080/", {"proxy.example", 8080, ProxyKind::Http, std::nullopt}},
        {"http://proxy.example:80", {"proxy.example", 80, ProxyKind::Http, std::nullopt}},
        {"http://b\xC3\xBC" "cher.example:3128", {"xn--bcher-kva.example", 3128, ProxyKind::Http, std::nullopt}},
        {"http://0x7f.1:3128", {"127.0.0.1", 3128, ProxyKind::Http, std::nullopt}},
        {"socks5://[::1]:1080", {"[::1]", 1080, ProxyKind::Socks5, std::nullopt}},
        {"http://[0:0::1]:3128", {"[::1]", 3128, ProxyKind::Http, std::nullopt}},
        {"socks5://Proxy.Example:1080", {"Proxy.Example", 1080, ProxyKind::Socks5, std::nullopt}},
        {"host.example:3128:user:p%41ss", {"host.example", 3128, ProxyKind::Http, ProxyLogin{"user", "p%41ss"}}},
        {"host.example:3128::", {"host.example", 3128, ProxyKind::Http, ProxyLogin{"", ""}}},
        {"host.example::u:p", {"host.example", 80, ProxyKind::Http, ProxyLogin{"u", "p"}}},
        // The rebuilt "http://host:port" is trimmed again: a no-break space after the port goes.
        {"host.example:3128\xC2\xA0:u:p", {"host.example", 3128, ProxyKind::Http, ProxyLogin{"u", "p"}}},
        {"http://user@proxy.example:3128", {"proxy.example", 3128, ProxyKind::Http, ProxyLogin{"user", ""}}},
        {"http://:secret@proxy.example:3128", {"proxy.example", 3128, ProxyKind::Http, std::nullopt}},
        {"socks5://us%40er:p%3Ass@proxy.example:1080",
         {"proxy.example", 1080, ProxyKind::Socks5, ProxyLogin{"us@er", "p:ss"}}},
    };
    for (const auto& r : rows) {
        auto got = st::parse_proxy_address(r.text);
        ASSERT_TRUE(got.has_value()) << r.text << ": " << got.error().display();
        EXPECT_EQ(*got, r.expected) << r.text;
    }
}

TEST(ProxyAddress, RefusalsNameTheirReason) {
    struct Row {
        const char* text;
        const char* reason;
    };
    const char* use = "use http://host:port or socks5://host:port";
    const Row rows[] = {
        {"http://proxy.example:3128/x", "remove everything after the port"},
        {"http://proxy.example:3128?", "remove everything after the port"},
        {"http://proxy.example:3128#", "remove everything after the port"},
        {"socks5://proxy.example:1080/x", "remove everything after the port"},
        {"ftp://proxy.example:21", "\"ftp\" is not supported, use http, https, socks4 or socks5"},
        {"SOCKS://proxy.example", "\"socks\" is not supported, use http, https, socks4 or socks5"},
        {"socks5://", "the host is missing"},
        {"socks5://:1080", use},
        {"http://", use},
        {"http://:8080", use},
        {"proxy.example:0", "the port is not valid"},
        {"socks5://proxy.example:0", "the port is not valid"},
        {"proxy.example:65536", use},
        {"proxy.example:port", use},
        {"socks5://pr\xC3\xB6xy.example:1080", "the host is not valid"},
        {"socks5://pro%41xy.example:1080", "the host is not valid"},
        {"http://a*b.example:3128", "the host is not valid"},
        {"http://exa mple:80", use},
        {"[::1]:1080:u:p", use},
        {"us@r:1080:u:p", use},
        {"http://u:p@h.example:1:x", use},  // with "://" it is never the four-piece form
        {"", use},
    };
    for (const auto& r : rows) {
        auto got = st::parse_proxy_address(r.text);
        ASSERT_FALSE(got.has_value()) << r.text;
        EXPECT_EQ(got.error().kind(), tarnix::ErrorKind::Invalid);
        EXPECT_EQ(got.error().display(), std::string("Proxy address: ") + r.reason) << r.text;
    }
    // A four-piece address fails with the text of its inner parse.
    EXPECT_EQ(st::parse_proxy_address("host.example:0:u:p").error().display(), "Proxy address: the port is not valid");
}

TEST(ProxyAddress, PercentDecode) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"a%41b", "aAb"}, {"%4", "%4"}, {"%zz", "%zz"}, {"%c3%a9", "\xC3\xA9"}, {"%FF", "\xEF\xBF\xBD"}, {"", ""},
        {"100%", "100%"},
    };
    for (const auto& r : rows) EXPECT_EQ(st::percent_decode(r.in), r.out) << r.in;
}

TEST(ProxyAddress, ServerUrlUsesTheRecordsLogin) {
    st::ProxyConfig config;
    config.protocol = "";
    config.host = "  proxy.example ";
    config.port = 3128;
    config.username = "alice";
    config.password = "s3cret:@";
    auto got = st::proxy_server_url(config);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (UpstreamProxy{"proxy.example", 3128, ProxyKind::Http, ProxyLogin{"alice", "s3cret:@"}}));

    config.protocol = "socks5";
    config.username.clear();
    got = st::proxy_server_url(config);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (UpstreamProxy{"proxy.example", 3128, ProxyKind::Socks5, std::nullopt}));

    config.port = 0;
    EXPECT_EQ(st::proxy_server_url(config).error().display(), "Proxy address: the port is not valid");
    config.port = 1080;
    config.protocol = "ftp";
    EXPECT_EQ(st::proxy_server_url(config).error().display(),
              "Proxy address: \"ftp\" is not supported, use http, https, socks4 or socks5");
}
