/*
 * Pins down the rewriting of a request head for the upstream proxy, the reading of a status code
 * and the building of Basic credentials, all on plain strings.
 */
#include <gtest/gtest.h>

#include "proxy/http_head.hpp"
#include "proxy/local_proxy.hpp"

using namespace tarnix::proxy;

TEST(RewriteHead, DropsConnectionHeadersInAnyCaseAndAppendsTheExtraBlock) {
    const std::string head =
        "GET http://a/ HTTP/1.1\r\nHost: a\r\nPROXY-Authorization: Basic x\r\nproxy-connection: keep-alive\r\n"
        "Connection: Upgrade\r\nKeep-Alive: 5\r\nX-Connection: kept\r\nNoColon\r\n\r\n";
    // Names are compared whole, so `X-Connection` stays, and so does a line without a colon. The
    // extra block goes in just before the blank line.
    EXPECT_EQ(rewrite_head_for_upstream(head, "A: 1\r\n"),
              "GET http://a/ HTTP/1.1\r\nHost: a\r\nX-Connection: kept\r\nNoColon\r\nA: 1\r\n\r\n");
    // Bare "\n" line ends count too; the first line is kept whatever it says.
    EXPECT_EQ(rewrite_head_for_upstream("Connection: x\nConnection: y\n\r\n\r\n", ""), "Connection: x\r\n\r\n\r\n");
}

TEST(StatusCode, ReadsTheThreeCharactersAfterTheVersion) {
    // The field is read as a number of exactly three characters: "+20" gives 20, while two
    // characters, or any that are not digits, give 0.
    const std::pair<std::string, int> rows[] = {
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 407},
        {"HTTP/1.1 +20 x\r\n", 20},
        {"HTTP/1.1 20", 0},
        {"HTTP/1.1 2x0 OK\r\n", 0},
        {"HTTP/1.1 \xff\xfe\xfd OK\r\n", 0},
    };
    for (const auto& [head, code] : rows) EXPECT_EQ(parse_status_code(head), code) << head;
}

TEST(BasicCredentials, AnEmptyPasswordKeepsTheColon) {
    // The encoded text is `user:`; the colon stays when nothing follows it.
    EXPECT_EQ(basic_credentials({"user", ""}), "Basic dXNlcjo=");
    EXPECT_EQ(basic_credentials({"user", "pass"}), "Basic dXNlcjpwYXNz");
}
