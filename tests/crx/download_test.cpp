/*
 * Runs download_crx against a local TLS server and checks bodies, refused statuses, the size cap
 * and redirects. The server's handler picks a reply by request target, and its record of targets
 * shows what was really requested. Address errors and the digest comparison are tested without a
 * server.
 */
#include "crx/download.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "crx/crx_fixtures.hpp"
#include "crx/tls_server.hpp"

namespace tarnix::crx {
namespace {

TEST(Download, BodiesStatusesAndRedirects) {
    test::TempDir dir;
    // The handler captures port by reference because the number is known only once the server
    // exists. It must be set before the first request for the redirect targets to be right.
    std::uint16_t port = 0;
    test::TlsServer server(dir.path(), [&](const std::string& target) -> test::HttpReply {
        if (target == "/pkg?q=1") return {200, "package bytes", ""};
        if (target == "/empty") return {200, "", ""};
        if (target == "/nocontent") return {204, "", ""};
        if (target == "/big") return {200, std::string(2000, 'x'), ""};
        if (target == "/exact") return {200, std::string(1000, 'x'), ""};
        if (target == "/hop") return {302, "", fmt::format("https://127.0.0.1:{}/pkg?q=1", port)};
        if (target == "/to-http") return {302, "", fmt::format("http://127.0.0.1:{}/pkg?q=1", port)};
        return {404, "", ""};
    });
    port = server.port();
    // The cap is 1000 bytes and inclusive: "/exact" passes with 1000 and "/big" fails with 2000.
    const DownloadOptions options{server.ca_file(), 1000};
    auto get = [&](const std::string& path) { return download_crx(server.base() + path, options); };

    auto body = get("/pkg?q=1#fragment");
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, test::bytes_of("package bytes"));
    EXPECT_EQ(server.targets().back(), "/pkg?q=1");  // no fragment sent

    body = get("/hop");
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, test::bytes_of("package bytes"));

    body = get("/empty");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->empty());
    EXPECT_EQ(get("/exact")->size(), 1000u);

    // An empty body is fine with status 200, but 204 is refused although it is also a success
    // status.
    EXPECT_EQ(get("/nocontent").error(), "the store answered 204");
    EXPECT_EQ(get("/missing").error(), "the store answered 404");
    EXPECT_EQ(get("/big").error(), "the file is too large");

    // A redirect into the clear is not followed.
    const auto served = server.targets().size();
    body = get("/to-http");
    ASSERT_FALSE(body);
    // Only the request for "/to-http" itself was added, so the redirect led to no second one.
    EXPECT_EQ(server.targets().size(), served + 1);

    // Without the test CA the self-signed server is not trusted.
    EXPECT_FALSE(download_crx(server.base() + "/pkg?q=1"));
}

TEST(Download, AddressesThatAreNotFetched) {
    EXPECT_EQ(download_crx("http://127.0.0.1:9/x").error(), "the address is not https");
    // The missing host is reported here, although the scheme isn't https either.
    EXPECT_EQ(download_crx("mailto:someone").error(), "no host");
    EXPECT_EQ(download_crx("https://[::1").error(), "invalid IPv6 address");
}

TEST(Download, DigestComparison) {
    const Bytes abc = test::bytes_of("abc");
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_TRUE(sha256_hex_matches(abc, digest));
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // Upper-case digits and a trailing newline are accepted, but a digest one digit short is not.
    EXPECT_TRUE(sha256_hex_matches(abc, upper + "\n"));
    EXPECT_FALSE(sha256_hex_matches(abc, digest.substr(1)));
    EXPECT_FALSE(sha256_hex_matches(test::bytes_of("abd"), digest));
}

}  // namespace
}  // namespace tarnix::crx
