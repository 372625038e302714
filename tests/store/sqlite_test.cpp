/*
 * Runs the SQLite wrapper and its connection pool against real database files, with a fresh
 * temporary folder per test. The `Sqlite` tests follow a statement from `prepare` through binding
 * and `step` to typed column reads, then look at how transactions end and how two connections
 * contend for the write lock. The `Pool` tests take leases and depend on a lease's destruction to
 * give its connection back. Waits are checked against lower bounds a little under the configured
 * time, so timer slack does not fail them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "store/store.hpp"
#include "temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::store;
using namespace std::chrono_literals;
using tarnix::testing::TempDir;

TEST(Sqlite, TypedColumnsByNameAndTheirErrors) {
    TempDir dir;
    auto c = Connection::open(dir / "t.db");
    ASSERT_TRUE(c) << c.error().display();
    // Literals need no table and give a single row with text, NULL and integers, so the same row
    // can feed each getter both matching and mismatching values.
    auto s = (*c)->prepare("SELECT 'x' AS t, NULL AS n, 7 AS i, 0 AS f0, -2 AS f1");
    ASSERT_TRUE(*s->step());
    EXPECT_EQ(*s->text("t"), "x");
    EXPECT_EQ(*s->optional_text("n"), std::nullopt);
    EXPECT_EQ(*s->integer("i"), 7);
    EXPECT_EQ(*s->optional_integer("n"), std::nullopt);
    EXPECT_FALSE(*s->flag("f0"));
    // `f1` holds -2, so a flag is true for a nonzero value and not just for 1.
    EXPECT_TRUE(*s->flag("f1"));
    // Three different causes, a NULL, a wrong storage class and an unknown column name, have to
    // come back as errors of the same kind.
    const Result<std::string> wrong[] = {s->text("n"), s->text("i"), s->text("missing")};
    for (const auto& r : wrong) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Db);
    }
    EXPECT_FALSE(s->integer("t"));
    EXPECT_EQ(s->text("i").error().display(), "database error: column `i` holds INTEGER, expected TEXT");
}

TEST(Sqlite, BindsRoundTripAndTheSameStatementCanBeHeldTwice) {
    TempDir dir;
    auto c = Connection::open(dir / "t.db");
    ASSERT_TRUE((*c)->exec("CREATE TABLE t (a, b, c, d)"));
    auto insert = (*c)->prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
    // The length 4 is given because the text holds a NUL: two bytes for é in UTF-8, then the NUL
    // and x. Without it the string would end at the NUL. The empty optional is stored as NULL and
    // `true` as 1.
    ASSERT_TRUE(insert->bind_all(std::int64_t{-5}, std::string("é\0x", 4), std::optional<std::string>{}, true));
    ASSERT_TRUE(insert->run());
    insert = Statement{};
    auto a = (*c)->prepare("SELECT a, b, c, d FROM t");
    auto b = (*c)->prepare("SELECT a, b, c, d FROM t");  // same text while the first is held
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(*a->step());
    // Both statements are stepped before either is read. If they shared one underlying statement,
    // this second step would run past the table's single row.
    ASSERT_TRUE(*b->step());
    EXPECT_EQ(*a->integer("a"), -5);
    EXPECT_EQ(*b->text("b"), std::string("é\0x", 4));
    EXPECT_EQ(*a->optional_text("c"), std::nullopt);
    EXPECT_EQ(*b->integer("d"), 1);
}

TEST(Sqlite, PrepareErrorCarriesSqliteMessage) {
    TempDir dir;
    auto c = Connection::open(dir / "t.db");
    auto s = (*c)->prepare("SELECT * FROM nowhere");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "database error: no such table: nowhere");
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    auto c = Connection::open(dir / "t.db");
    ASSERT_TRUE((*c)->exec("CREATE TABLE t (a)"));
    {
        // The guard leaves its scope without `commit`, so its destructor has to undo the insert
        // and end the transaction.
        auto tx = Transaction::begin(**c);
        ASSERT_TRUE(tx);
        ASSERT_TRUE((*c)->exec("INSERT INTO t VALUES (1)"));
    }
    EXPECT_FALSE((*c)->in_transaction());
    {
        auto tx = Transaction::begin(**c);
        ASSERT_TRUE((*c)->exec("INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(tx->commit());
    }
    // `group_concat` joins all values left in the table, so "2" proves both halves at once; a
    // surviving first insert would give "1,2".
    auto s = (*c)->prepare("SELECT group_concat(a) FROM t");
    ASSERT_TRUE(*s->step());
    EXPECT_EQ(*s->text_at(0), "2");
}

TEST(Sqlite, ImmediateTransactionWaitsForTheLockThenFails) {
    TempDir dir;
    OpenOptions quick;
    quick.busy_timeout_ms = 200;
    auto one = Connection::open(dir / "t.db", quick);
    auto two = Connection::open(dir / "t.db", quick);
    ASSERT_TRUE((*one)->exec("CREATE TABLE t (a)"));
    // Nothing has been written yet, but beginning already takes the write lock. That is why the
    // second `begin` waits and fails, and not some later insert.
    auto held = Transaction::begin(**one);
    ASSERT_TRUE(held);
    auto started = std::chrono::steady_clock::now();
    auto second = Transaction::begin(**two);
    ASSERT_FALSE(second);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(second.error().display(), "database error: database is locked");
    // Readers are not held up by the writer.
    auto read = (*two)->prepare("SELECT count(*) FROM t");
    EXPECT_TRUE(read->step());
}

TEST(Pool, EveryConnectionHasWalAndForeignKeys) {
    TempDir dir;
    auto store = open_store(dir / "tarnix.db");
    ASSERT_TRUE(store);
    // Holding all leases at once forces four separate connections; a lease dropped inside the loop
    // could be handed out again. Foreign key enforcement is a per-connection setting in SQLite, so
    // it has to be read on each one.
    std::vector<Lease> leases;
    for (int i = 0; i < 4; ++i) {
        auto lease = store->connection();
        ASSERT_TRUE(lease) << lease.error().display();
        leases.push_back(std::move(*lease));
    }
    EXPECT_EQ(store->pool()->open_count(), 4u);
    for (auto& l : leases) {
        auto fk = l->prepare("PRAGMA foreign_keys");
        ASSERT_TRUE(*fk->step());
        EXPECT_EQ(*fk->integer_at(0), 1);
        auto mode = l->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(*mode->step());
        EXPECT_EQ(*mode->text_at(0), "wal");
    }
}

TEST(Pool, AtMostFourAndAFifthWaitsThenTimesOut) {
    TempDir dir;
    PoolOptions options;
    options.acquire_timeout = 150ms;
    auto pool = Pool::create(dir / "t.db", options);
    std::vector<Lease> leases;
    for (int i = 0; i < 4; ++i) leases.push_back(std::move(*pool->acquire()));
    auto started = std::chrono::steady_clock::now();
    auto fifth = pool->acquire();
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error().kind(), ErrorKind::Db);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 140ms);
    EXPECT_EQ(pool->open_count(), 4u);

    // A waiter gets the connection given back, without a fifth being opened.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto lease = pool->acquire();
        got = lease.has_value();
    });
    // Gives the thread time to block in `acquire` while all four connections are out. If it came
    // later it would find a free connection, and the waiting path would go untested.
    std::this_thread::sleep_for(30ms);
    // Destroying the lease returns its connection, which is what wakes the waiter.
    leases.pop_back();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(pool->open_count(), 4u);
}

TEST(Pool, WaitersAreServedInArrivalOrder) {
    TempDir dir;
    PoolOptions options;
    options.max_connections = 1;
    auto pool = Pool::create(dir / "t.db", options);
    auto held = pool->acquire();
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // The lease is declared before the lock and so is released after it. The next waiter
            // cannot get the single connection until this index has been recorded, which makes
            // `order` the order of service.
            auto lease = pool->acquire();
            std::lock_guard lock(m);
            order.push_back(i);
        });
        std::this_thread::sleep_for(20ms);  // let each one queue before the next
    }
    { auto drop = std::move(*held); }
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Pool, ConnectionLeftInATransactionIsReplaced) {
    TempDir dir;
    PoolOptions options;
    options.max_connections = 1;
    auto pool = Pool::create(dir / "t.db", options);
    {
        auto lease = pool->acquire();
        // A plain BEGIN has no guard to roll it back, so the lease ends with the transaction still
        // open. The table was created before BEGIN and is therefore already committed.
        ASSERT_TRUE((*lease)->exec("CREATE TABLE t (a); BEGIN; INSERT INTO t VALUES (1)"));
    }
    // The connection was closed instead of being kept for the next caller.
    EXPECT_EQ(pool->open_count(), 0u);
    auto lease = pool->acquire();
    ASSERT_TRUE(lease);
    EXPECT_FALSE((*lease)->in_transaction());
    auto s = (*lease)->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(*s->step());
    // The table is there but empty: closing the first connection discarded its uncommitted insert.
    EXPECT_EQ(*s->integer_at(0), 0);
}

TEST(Pool, OldConnectionsAreRetired) {
    TempDir dir;
    PoolOptions options;
    options.max_lifetime = 50ms;
    auto pool = Pool::create(dir / "t.db", options);
    // A temporary table lives only as long as its connection.
    ASSERT_TRUE((*pool->acquire())->exec("CREATE TEMP TABLE mark (a)"));
    // Seeing the temporary table proves the same connection was reused. Each unnamed lease lasts
    // to the end of its statement, so the connection is back before the next `acquire`.
    EXPECT_TRUE((*pool->acquire())->exec("SELECT * FROM temp.mark"));
    // Time passes on purpose: the connection outlives its lifetime.
    std::this_thread::sleep_for(60ms);
    auto lease = pool->acquire();
    // Here the failure is the proof: a new connection has no such temporary table.
    EXPECT_FALSE((*lease)->exec("SELECT * FROM temp.mark"));
    EXPECT_EQ(pool->open_count(), 1u);
}
