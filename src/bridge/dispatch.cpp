/*
 * Runs one bridge call from method name to page answer. `dispatch_bridge` finds the table entry,
 * checks the argument limits and awaits the handler; `bridge` wraps it and turns returned errors
 * and thrown standard exceptions alike into a `BridgeAnswer`.
 */
#include "bridge/dispatch.hpp"

#include <exception>
#include <optional>

#include <fmt/format.h>

#include "bridge/arg_limits.hpp"
#include "bridge/method_table.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::bridge {

Task dispatch_bridge(std::shared_ptr<BridgeHost> app, std::string method, Args args) {
    const Method* entry = find_method(method);
    if (entry == nullptr) co_return std::unexpected(AppError::unsupported(method));
    CO_TRY(check_argument_limits(*entry, args));
    // `Call` only refers to the host and `args`; awaiting here keeps this frame, which owns both,
    // alive until the handler ends.
    co_return co_await entry->handler(Call{*app, entry->name, args});
}

asio::awaitable<BridgeAnswer> bridge(std::shared_ptr<BridgeHost> app, std::string method, Args args) {
    // Copied because `method` is moved away before the failure text needs it.
    std::string name = method;
    std::optional<Answer> answer;
    std::string fault;
    try {
        answer = co_await dispatch_bridge(std::move(app), std::move(method), std::move(args));
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (!answer) {
        // A handler fault must not take the worker thread down; the page gets
        // the failure as text and the log keeps it.
        log::get("tarnix_browser::bridge").error("bridge method {} failed: {}", name, fault);
        co_return BridgeAnswer{false, Json(fmt::format("{} failed: {}", name, fault))};
    }
    if (*answer) co_return BridgeAnswer{true, std::move(**answer)};
    co_return BridgeAnswer{false, Json(answer->error().display())};
}

}  // namespace tarnix::bridge
