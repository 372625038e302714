#pragma once
// One bridge call as the method handlers see it.

#include <string_view>

#include <asio/awaitable.hpp>

#include "bridge/args.hpp"
#include "bridge/host.hpp"

namespace tarnix::bridge {

using Answer = Result<Json>;
using Task = asio::awaitable<Answer>;

struct Call {
    BridgeHost& host;
    std::string_view method;  // the name as the page sent it
    const Args& args;
};

using Handler = Task (*)(Call);

// Reads one fallible argument into `var`, ending the call with the reader's
// error before anything else runs.
#define TARNIX_BRIDGE_READ(var, expr) \
    auto var = (expr);                \
    if (!var) co_return std::unexpected(std::move(var).error())

// The answer of a method whose handler is not in this build yet: the same
// Unsupported error as for a name outside the table.
inline Answer not_built(const Call& call) {
    return std::unexpected(AppError::unsupported(std::string(call.method)));
}

}  // namespace tarnix::bridge
