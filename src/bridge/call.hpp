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

// The answer of a method whose handler is not in this build yet: the same
// Unsupported error as for a name outside the table.
inline Answer not_built(const Call& call) {
    return std::unexpected(AppError::unsupported(std::string(call.method)));
}

// A command's outcome as the page's answer: null when it gives nothing.
inline Answer answer_of(Result<void> done) {
    if (!done) return std::unexpected(std::move(done).error());
    return Json(nullptr);
}

inline Answer answer_of(Result<std::string> id) {
    if (!id) return std::unexpected(std::move(id).error());
    return Json(std::move(*id));
}

}  // namespace tarnix::bridge
