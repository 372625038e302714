/*
 * Several threads run one io_context, and a work guard keeps them waiting while its queue is
 * empty. Stopping drops the guard and halts the context, which lets the threads end and be joined.
 */
#include "util/runtime.hpp"

#include <algorithm>
#include <exception>

#include "util/log.hpp"

namespace tarnix::util {

WorkerPool::WorkerPool(std::size_t threads) : io_(static_cast<int>(std::max<std::size_t>(threads, 1))) {
    keep_.emplace(io_.get_executor());
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] {
            // A handler that throws must not take its thread with it.
            for (;;) {
                try {
                    // Returns normally once the context is stopped; after an exception run() may
                    // be called again without a restart.
                    io_.run();
                    return;
                } catch (const std::exception& e) {
                    log::get("tarnix_browser::runtime").error("a task failed: {}", e.what());
                } catch (...) {
                    log::get("tarnix_browser::runtime").error("a task failed with an unknown error");
                }
            }
        });
    }
}

WorkerPool::~WorkerPool() {
    stop();
    join();
}

void WorkerPool::stop() {
    keep_.reset();
    io_.stop();
}

void WorkerPool::join() {
    for (auto& t : threads_) {
        // A thread joined earlier is no longer joinable, so the destructor can follow an explicit
        // join().
        if (t.joinable()) t.join();
    }
}

std::size_t WorkerPool::default_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace tarnix::util
