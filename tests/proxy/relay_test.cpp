// The byte relay between two sockets, in both of its ways of moving bytes: every byte
// arrives in order, and each direction ends on its own.

#include <array>
#include <future>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include "proxy/front_ends.hpp"
#include "proxy/proxy_fixtures.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

using namespace tarnix;
using asio::ip::tcp;

namespace {

// A pattern that shows a lost, doubled or reordered stretch, unlike a repeated byte.
std::string pattern(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// The relay between the inner ends of two loopback connections, run on the pool;
// the test talks through the outer ends with blocking calls.
class RelayTest : public ::testing::TestWithParam<proxy::CopyMode> {
protected:
    void SetUp() override { start(); }
    void TearDown() override { test::wait_for(std::move(relayed_)); }

    // Two fresh connections with the relay between their inner ends.
    void start() {
        auto strand = asio::make_strand(pool_.executor());
        tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        auto pair = [&](tcp::socket& outer, tcp::socket& inner) {
            outer = tarnix::testing::connect_to(io_, acceptor.local_endpoint().port());
            tcp::socket accepted(io_);
            acceptor.accept(accepted);
            inner = tcp::socket(strand, tcp::v4(), accepted.release());
        };
        pair(a_, a_inner_);
        pair(b_, b_inner_);
        relayed_ = asio::co_spawn(strand, proxy::relay_both_ways(a_inner_, b_inner_, GetParam()), asio::use_future);
    }

    util::WorkerPool pool_{2};
    asio::io_context io_;
    tcp::socket a_{io_}, b_{io_};
    tcp::socket a_inner_{pool_.executor()}, b_inner_{pool_.executor()};
    std::future<void> relayed_;
};

TEST_P(RelayTest, LargePayloadsCrossBothWaysAtOnceIntact) {
    // More than any socket or pipe buffer holds, so both sides wait for room.
    const std::string up = pattern(24 << 20, 1), down = pattern(24 << 20, 2);
    auto send_then_end = [](tcp::socket& s, const std::string& bytes) {
        asio::write(s, asio::buffer(bytes));
        s.shutdown(tcp::socket::shutdown_send);
    };
    std::thread a_sends(send_then_end, std::ref(a_), std::cref(up));
    std::thread b_sends(send_then_end, std::ref(b_), std::cref(down));
    auto at_a = std::async(std::launch::async, [&] { return tarnix::testing::read_all(a_); });
    const std::string at_b = tarnix::testing::read_all(b_);
    a_sends.join();
    b_sends.join();
    EXPECT_TRUE(at_b == up) << "b got " << at_b.size() << " bytes of " << up.size();
    const std::string got_a = at_a.get();
    EXPECT_TRUE(got_a == down) << "a got " << got_a.size() << " bytes of " << down.size();
}

TEST_P(RelayTest, EachSideCanEndItsSendingWhileTheOtherGoesOn) {
    for (bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "a ends first" : "b ends first");
        if (!a_first) {
            test::wait_for(std::move(relayed_));
            start();
        }
        tcp::socket& first = a_first ? a_ : b_;
        tcp::socket& second = a_first ? b_ : a_;
        tarnix::testing::send_all(first, "last words");
        first.shutdown(tcp::socket::shutdown_send);
        EXPECT_EQ(tarnix::testing::read_all(second), "last words");  // the end reached the far side
        // The other direction still carries bytes after that end.
        const std::string reply = pattern(3 << 20, 3);
        tarnix::testing::send_all(second, reply);
        second.shutdown(tcp::socket::shutdown_send);
        EXPECT_TRUE(tarnix::testing::read_all(first) == reply);
    }
}

TEST_P(RelayTest, AFarSideThatGoesAwayEndsTheRelayAndNotTheProgram) {
    // b closes while a is still sending: the relay's writes meet a connection the
    // other end has reset, which must end the relay, not raise a signal.
    b_.close();
    std::thread a_sends([&] {
        std::error_code ec;
        asio::write(a_, asio::buffer(pattern(16 << 20, 4)), ec);  // fails once the relay gives up
    });
    std::error_code ec;
    std::array<char, 4096> sink;
    while (!ec) a_.read_some(asio::buffer(sink), ec);  // the relay passes b's end on to a
    test::wait_for(std::move(relayed_));
    a_sends.join();
    std::promise<void> waited;
    waited.set_value();
    relayed_ = waited.get_future();
}

INSTANTIATE_TEST_SUITE_P(BothWays, RelayTest,
                         ::testing::Values(proxy::CopyMode::Splice, proxy::CopyMode::ThroughBuffer),
                         [](const auto& info) {
                             return info.param == proxy::CopyMode::Splice ? "Splice" : "ThroughBuffer";
                         });

}  // namespace
