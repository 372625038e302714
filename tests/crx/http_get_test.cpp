/*
 * Checks that a child process started in the middle of a download doesn't inherit the download's
 * TCP connection. It collects the socket inodes of the transfer and of a child while the
 * connection is open, then requires the two sets to have nothing in common.
 */
#include "util/http_get.hpp"

#include <gtest/gtest.h>

#include "crx/crx_fixtures.hpp"
#include "crx/tls_server.hpp"
#include "util/child_sockets.hpp"

namespace tarnix::crx {
namespace {

// Store and update downloads run while web processes start: none may get the connection.
TEST(HttpGet, AChildProcessStartedDuringATransferInheritsNoneOfItsSockets) {
    test::TempDir dir;
    test::TlsServer server(dir.path(), [](const std::string&) -> test::HttpReply { return {200, "body", ""}; });
    util::HttpGet request;
    request.url = server.base() + "/";
    request.ca_file = server.ca_file();
    std::set<std::string> ours, childs;
    // The callback runs once the response head has arrived, when the connection is still open.
    // Listing the sockets after http_get returns could find it closed already.
    request.on_head = [&](const util::HttpHead&) {
        ours = tarnix::test::tcp_socket_inodes(0, server.port());
        // Linux shows inode 0 for TCP sockets that no longer belong to a file, so it identifies no
        // connection.
        ours.erase("0");
        childs = tarnix::test::child_socket_inodes();
        return true;
    };
    auto got = util::http_get(request);
    ASSERT_TRUE(got) << got.error();
    // With an empty set the loop below would pass without checking anything.
    ASSERT_FALSE(ours.empty()) << "the transfer's connection";
    for (const auto& inode : childs) EXPECT_FALSE(ours.contains(inode)) << "the child got the socket " << inode;
}

}  // namespace
}  // namespace tarnix::crx
