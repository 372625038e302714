#pragma once
// Parking a coroutine until another thread wakes it: the one suspension point the
// signal, channel, reply and blocking-pool primitives share.
//
// A parked operation is woken at most once: by `Parked::wake`, by cancellation, or by
// the shut-down of its execution context, which destroys it without running it (as
// Asio's own objects do), so that nothing parked ever outlives the context it would
// resume on.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/error.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>

namespace tarnix::util::detail {

class Parked {
public:
    using Resume = std::move_only_function<void(std::error_code)>;

    explicit Parked(Resume resume) : resume_(std::move(resume)) {}

    // Resumes the parked operation with `ec` through its executor; false when it was
    // already woken, cancelled or destroyed with its context.
    bool wake(std::error_code ec = {}) {
        Resume r = take();
        if (!r) return false;
        r(ec);
        return true;
    }

    // Drops the operation without resuming it (its context is shutting down).
    void destroy() { Resume r = take(); }

    // Claims the operation: whoever takes it first (waker, canceller, shut-down) decides
    // how it ends.
    Resume take() {
        std::lock_guard lock(mutex_);
        return std::exchange(resume_, nullptr);
    }

private:
    std::mutex mutex_;
    Resume resume_;
};

// Per execution context: the parked operations to destroy when the context shuts down.
class ParkService : public asio::execution_context::service {
public:
    using key_type = ParkService;
    static inline asio::execution_context::id id;

    explicit ParkService(asio::execution_context& ctx) : asio::execution_context::service(ctx) {}

    void add(const std::shared_ptr<Parked>& p) {
        std::lock_guard lock(mutex_);
        if (parked_.size() >= prune_at_) {
            std::erase_if(parked_, [](const auto& w) { return w.expired(); });
            prune_at_ = std::max<std::size_t>(64, parked_.size() * 2);
        }
        parked_.push_back(p);
    }

private:
    void shutdown() override {
        std::vector<std::weak_ptr<Parked>> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(parked_);
        }
        for (auto& w : all) {
            if (auto p = w.lock()) p->destroy();
        }
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Parked>> parked_;
    std::size_t prune_at_ = 64;
};

// Called when cancellation wins over a wake-up, before the operation resumes with
// `operation_aborted`: the owner removes the parked entry from its queue.
using OnCancel = std::function<void(const std::shared_ptr<Parked>&)>;

// Parks the operation and hands it to `on_parked`, which stores it (or wakes it at
// once). Completes with void(std::error_code). The caller must keep the returned
// `Parked` alive for as long as it may wake it; the operation itself holds nothing
// but its handler.
template <class OnParked, class Token>
auto async_park(OnParked on_parked, OnCancel on_cancel, Token&& token) {
    auto init = [](auto handler, OnParked on_parked, OnCancel on_cancel) {
        auto ex = asio::get_associated_executor(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto parked = std::make_shared<Parked>(
            [h = std::move(handler), ex](std::error_code ec) mutable {
                asio::post(ex, [h = std::move(h), ec]() mutable { std::move(h)(ec); });
            });
        asio::use_service<ParkService>(asio::query(ex, asio::execution::context)).add(parked);
        if (on_cancel && slot.is_connected()) {
            slot.template emplace<std::function<void(asio::cancellation_type)>>(
                [weak = std::weak_ptr<Parked>(parked), on_cancel](asio::cancellation_type type) {
                    if (type == asio::cancellation_type::none) return;
                    auto p = weak.lock();
                    if (!p) return;
                    Parked::Resume r = p->take();
                    if (!r) return;
                    on_cancel(p);
                    r(asio::error::operation_aborted);
                });
        }
        on_parked(std::move(parked));
    };
    return asio::async_initiate<Token, void(std::error_code)>(std::move(init), token, std::move(on_parked),
                                                               std::move(on_cancel));
}

}  // namespace tarnix::util::detail
