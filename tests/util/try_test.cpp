/*
 * Checks TRY and CO_TRY, which unwrap a Result or leave the enclosing function with its error.
 * Three small helpers succeed or fail on demand, and steps and co_steps chain them in the same
 * order, one as a plain function and one as a coroutine. One table of cases therefore serves both
 * tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>

#include "test_async.hpp"
#include "util/app_error.hpp"
#include "util/try.hpp"

namespace {

using tarnix::AppError;
using tarnix::Result;

Result<int> number(bool ok) {
    if (ok) return 7;
    return std::unexpected(AppError::invalid("number: refused"));
}

// A Result without a value, so that the macros are also used as plain statements.
Result<void> check(bool ok) {
    if (ok) return {};
    return std::unexpected(AppError::not_found("check"));
}

// The value can only be moved, so the macros must move it out of the Result; a copy would not
// compile.
Result<std::unique_ptr<int>> owned(bool ok) {
    if (ok) return std::make_unique<int>(3);
    return std::unexpected(AppError::db("owned: locked", 5));
}

// Records how far it got, so a test sees that a failure stops at once.
Result<int> steps(bool a, bool b, bool c, std::vector<std::string>& seen) {
    // Each name is added only after its step has succeeded. With b false the list stops at
    // "number", which shows that owned() was not reached.
    int n = TRY(number(a));
    seen.push_back("number");
    TRY(check(b));
    seen.push_back("check");
    auto p = TRY(owned(c));
    seen.push_back("owned");
    return n + *p;
}

asio::awaitable<Result<std::unique_ptr<int>>> co_owned(bool ok) {
    co_return owned(ok);
}

asio::awaitable<Result<int>> co_steps(bool a, bool b, bool c, std::vector<std::string>& seen) {
    co_await asio::this_coro::executor;
    int n = CO_TRY(number(a));
    seen.push_back("number");
    CO_TRY(check(b));
    seen.push_back("check");
    auto awaited = co_await co_owned(c);
    // `awaited` is a named variable, so it needs the move to let the unique_ptr out.
    auto p = CO_TRY(std::move(awaited));
    seen.push_back("owned");
    co_return n + *p;
}

struct Case {
    bool a, b, c;
    Result<int> answer;
    std::vector<std::string> seen;
};

// Success gives 7 + 3 = 10. In the failing rows `seen` holds just the steps before the one that
// failed, and the answer is that step's own error.
std::vector<Case> cases() {
    return {
        {true, true, true, 10, {"number", "check", "owned"}},
        {false, true, true, std::unexpected(AppError::invalid("number: refused")), {}},
        {true, false, true, std::unexpected(AppError::not_found("check")), {"number"}},
        {true, true, false, std::unexpected(AppError::db("owned: locked", 5)), {"number", "check"}},
    };
}

TEST(Try, GivesTheValueOrReturnsTheSameErrorAtOnce) {
    for (const auto& k : cases()) {
        std::vector<std::string> seen;
        auto r = steps(k.a, k.b, k.c, seen);
        EXPECT_EQ(r, k.answer);
        EXPECT_EQ(seen, k.seen);
        if (!r && !k.answer) EXPECT_EQ(r.error().kind(), k.answer.error().kind());
    }
    // The wrapped error comes through whole, code included.
    std::vector<std::string> seen;
    auto r = steps(true, true, false, seen);
    ASSERT_FALSE(r);
    // The pointer is checked before it is followed, because it would be null if the error did not
    // wrap a DbError.
    ASSERT_NE(r.error().wrapped<tarnix::DbError>(), nullptr);
    EXPECT_EQ(r.error().wrapped<tarnix::DbError>()->code, 5);
}

TEST(Try, WorksTheSameInACoroutine) {
    asio::thread_pool pool(1);
    for (const auto& k : cases()) {
        std::vector<std::string> seen;
        // run_on blocks until the coroutine has answered, so `seen`, which is passed by reference,
        // outlives the writes to it.
        auto r = tarnix::test::run_on(pool.get_executor(), co_steps(k.a, k.b, k.c, seen));
        EXPECT_EQ(r, k.answer);
        EXPECT_EQ(seen, k.seen);
    }
}

}  // namespace
