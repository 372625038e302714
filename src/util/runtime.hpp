#pragma once
// The asynchronous runtime: a worker pool that runs coroutines and a pool for
// blocking work (file dialogs, downloads, unpacking, reading imports).

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "util/detail/park.hpp"

namespace tarnix::util {

// One io_context run by N threads. Stopping drops the queued work; coroutines parked
// on it are destroyed with the context, never resumed.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads = default_threads());
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    asio::io_context::executor_type executor() { return io_.get_executor(); }
    asio::io_context& context() { return io_; }
    std::size_t size() const { return threads_.size(); }

    // Asks the threads to leave after their current handler.
    void stop();
    // Waits for the threads; call `stop()` first.
    void join();

    static std::size_t default_threads();

private:
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_;
    std::vector<std::thread> threads_;
};

// Threads for work that blocks. `run` is awaited from a coroutine, which resumes on its
// own executor with the result (or the exception the work threw).
class BlockingPool {
    // Kept outside `run`: g++ 12 gives a class local to a coroutine two layouts.
    template <class R>
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };

public:
    explicit BlockingPool(std::size_t threads = 4) : pool_(threads) {}
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    ~BlockingPool() { join(); }

    template <class F>
    auto run(F work) -> asio::awaitable<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto outcome = std::make_shared<Outcome<R>>();
        // Built outside the co_await expression: g++ 12 destroys temporaries of that
        // expression twice.
        auto parked = submit<R>(std::move(work), outcome);
        co_await std::move(parked);
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<R>) co_return std::move(*outcome->value);
    }

    // Waits for the queued and running work.
    void join() { pool_.join(); }

private:
    // Not cancellable: the work runs to its end and the waiter gets its outcome.
    template <class R, class F>
    asio::awaitable<void> submit(F work, std::shared_ptr<Outcome<R>> outcome) {
        return detail::async_park(
            [this, outcome = std::move(outcome), work = std::move(work)](std::shared_ptr<detail::Parked> p) mutable {
                asio::post(pool_, [p = std::move(p), outcome = std::move(outcome), work = std::move(work)]() mutable {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            work();
                        } else {
                            outcome->value.emplace(work());
                        }
                    } catch (...) {
                        outcome->error = std::current_exception();
                    }
                    p->wake();
                });
            },
            nullptr, asio::use_awaitable);
    }

    asio::thread_pool pool_;
};

// The pools together, stopped in a safe order: workers first, then the blocking work is
// waited for, then the worker threads are joined, then the network thread.
class Runtime {
public:
    explicit Runtime(std::size_t workers = WorkerPool::default_threads(), std::size_t blocking = 4)
        : network_(1), workers_(workers), blocking_(blocking) {}
    ~Runtime() { shutdown(); }

    WorkerPool& workers() { return workers_; }
    BlockingPool& blocking() { return blocking_; }
    asio::io_context::executor_type executor() { return workers_.executor(); }
    // One thread for the sockets of the local forwarding proxies. Relayed on the worker
    // pool, a connection hopped threads at every wait, a wake-up each, which doubled
    // the time to set a proxied connection up.
    asio::io_context::executor_type network_executor() { return network_.executor(); }

    void shutdown() {
        workers_.stop();
        blocking_.join();
        workers_.join();
        network_.stop();
        network_.join();
    }

private:
    // First, so destroyed last: the workers' tasks hold proxies whose sockets live here.
    WorkerPool network_;
    WorkerPool workers_;
    BlockingPool blocking_;
};

}  // namespace tarnix::util
