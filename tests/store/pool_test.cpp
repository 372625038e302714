/*
 * Checks the options the store gives its connection pool, and that the pool closes connections by
 * itself when they have been idle or open too long, but never while one is lent out. Temporary
 * tables serve as markers, since each belongs to the one connection that created it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "store/store.hpp"
#include "temp_dir.hpp"
#include "util/eventually.hpp"

using namespace tarnix;
using namespace tarnix::store;
using namespace std::chrono_literals;
using tarnix::testing::TempDir;
using tarnix::test::eventually;

TEST(PoolSettings, TheStoreOpensItsPoolWithTheDatabaseSettings) {
    TempDir dir;
    auto store = open_store(dir / "tarnix.db");
    ASSERT_TRUE(store) << store.error().display();
    const PoolOptions& o = store->pool()->options();
    EXPECT_EQ(o.max_connections, 4u);
    EXPECT_EQ(o.acquire_timeout, 30s);
    EXPECT_EQ(o.idle_timeout, 600s);
    EXPECT_EQ(o.max_lifetime, 1800s);
    EXPECT_EQ(o.connection.busy_timeout_ms, 5000);
    EXPECT_EQ(o.connection.statement_cache, 100u);
    // Opened on demand: the connection of the migrations stays for reuse, nothing more.
    EXPECT_EQ(store->pool()->open_count(), 1u);
}

TEST(PoolSettings, IdleConnectionsCloseWithoutAnotherRequest) {
    struct Case {
        const char* name;
        std::chrono::milliseconds idle;
        std::chrono::milliseconds lifetime;
    };
    // Each case makes one limit short and leaves the other far beyond the length of the test, so
    // only the short one can close the connections.
    const Case cases[] = {
        {"idle too long", 100ms, 1800s},
        {"lived too long", 600s, 100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PoolOptions options;
        options.idle_timeout = c.idle;
        options.max_lifetime = c.lifetime;
        auto pool = Pool::create(dir / "t.db", options);
        {
            // Two leases held at once need two connections. Both go back at the end of the block,
            // and the count has to reach zero with no further request.
            auto a = pool->acquire();
            auto b = pool->acquire();
            ASSERT_TRUE(a && b);
            ASSERT_TRUE((*a)->exec("CREATE TEMP TABLE mark (x)"));
        }
        EXPECT_TRUE(eventually([&] { return pool->open_count() == 0; })) << pool->open_count() << " still open";
        // What comes next is a new connection: the temporary table went with the old one.
        auto again = pool->acquire();
        ASSERT_TRUE(again);
        EXPECT_FALSE((*again)->exec("SELECT * FROM temp.mark"));
    }
}

TEST(PoolSettings, ALentConnectionIsNotClosedUnderItsUser) {
    TempDir dir;
    PoolOptions options;
    options.idle_timeout = 30ms;
    auto pool = Pool::create(dir / "t.db", options);
    {
        auto lease = pool->acquire();
        ASSERT_TRUE(lease);
        ASSERT_TRUE((*lease)->exec("CREATE TEMP TABLE mark (x)"));
        // Time passes on purpose: a lease held past the idle limit is not closed under its holder.
        std::this_thread::sleep_for(120ms);
        // This would fail on a replaced connection, which has no such table. 120 ms is four times
        // the idle limit, so the limit has clearly passed while the lease was held.
        EXPECT_TRUE((*lease)->exec("INSERT INTO temp.mark VALUES (1)"));
        EXPECT_EQ(pool->open_count(), 1u);
    }
    EXPECT_TRUE(eventually([&] { return pool->open_count() == 0; }));
}
