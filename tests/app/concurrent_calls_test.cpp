#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "app_fixture.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string bridge_message(const std::string& method, json args) {
    return json{{"command", "bridge"}, {"payload", {{"method", method}, {"args", std::move(args)}}}}.dump();
}

}  // namespace

// The page's calls run side by side: one that waits (here for a database
// connection, as a read does while the pool is busy) does not hold back the
// answer of a quick one sent after it.
TEST(ConcurrentCalls, ASlowMethodDoesNotHoldBackAQuickOne) {
    test::AppFixture shell;
    std::string workspace_id = app::snapshot_state(*shell.app).workspaces.at(0).id;
    std::vector<store::Lease> busy;
    for (std::size_t i = 0; i < shell.store.pool()->options().max_connections; ++i) {
        auto lease = shell.store.connection();
        ASSERT_TRUE(lease) << lease.error().display();
        busy.push_back(std::move(*lease));
    }

    auto slow = shell.engine->send_ipc("main", bridge_message("listHistory", {workspace_id, 10}));
    auto quick = shell.engine->send_ipc("main", bridge_message("getShieldRules", {workspace_id, "https://a.example"}));
    // The limits only keep a broken build from hanging.
    ASSERT_EQ(quick.wait_for(10s), std::future_status::ready) << "the quick call waited for the slow one";
    auto rules = quick.get();
    ASSERT_TRUE(rules) << rules.error().display();
    EXPECT_EQ(json::parse(*rules)["defaults"]["blockPopups"], true);
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "the slow call did not wait";

    busy.clear();
    ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
    auto history = slow.get();
    ASSERT_TRUE(history) << history.error().display();
    EXPECT_EQ(json::parse(*history), json::array());
}
