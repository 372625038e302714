#pragma once
// Running coroutines from a test and waiting for them with a generous limit, so that a
// lost wake-up fails the test instead of hanging it.

#include <chrono>
#include <future>
#include <optional>
#include <type_traits>
#include <stdexcept>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace tarnix::test {

inline constexpr auto kLimit = std::chrono::seconds(20);

template <class T>
T wait_for(std::future<T> f) {
    if (f.wait_for(kLimit) != std::future_status::ready) throw std::runtime_error("timed out: a wake-up was lost");
    return f.get();
}

// Results travel in an optional: Asio's co_spawn wants a default-constructible one.
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> a) {
    co_return co_await std::move(a);
}

template <class Executor, class T>
T run_on(Executor ex, asio::awaitable<T> a) {
    if constexpr (std::is_void_v<T>) {
        wait_for(asio::co_spawn(ex, std::move(a), asio::use_future));
    } else {
        return std::move(*wait_for(asio::co_spawn(ex, as_optional(std::move(a)), asio::use_future)));
    }
}

}  // namespace tarnix::test
