#pragma once
// Early return of a failed Result, as an expression:
//
//     auto stmt = TRY(c.prepare(sql));   // the value, or return its error
//     TRY(stmt.run());                   // a Result<void> as a statement
//
// CO_TRY is the same for a coroutine (it uses co_return). Both are GNU statement
// expressions (g++ and clang). The argument must not contain a co_await: g++ 12
// fails to compile a co_await inside a statement expression, so await into a
// local first and CO_TRY the local.

#include <expected>
#include <utility>

#define TARNIX_TRY_WITH(ret, ...)                                                             \
    ({                                                                                        \
        auto&& tarnix_try_ = (__VA_ARGS__);                                                   \
        if (!tarnix_try_) ret std::unexpected(std::forward<decltype(tarnix_try_)>(tarnix_try_).error()); \
        *std::forward<decltype(tarnix_try_)>(tarnix_try_);                                    \
    })

#define TRY(...) TARNIX_TRY_WITH(return, __VA_ARGS__)
#define CO_TRY(...) TARNIX_TRY_WITH(co_return, __VA_ARGS__)
