#pragma once
// The `bridge` command: one method name and a positional list of JSON values.

#include <memory>
#include <string>

#include "bridge/call.hpp"

namespace tarnix::bridge {

// Selects the method by its exact name, reads its arguments and awaits its
// handler. A name outside the table is the Unsupported error; no argument is
// read for it. Nothing is published here: handlers publish in their own code.
Task dispatch_bridge(std::shared_ptr<BridgeHost> app, std::string method, Args args);

// What the page receives: the method's JSON value, or, when `ok` is false, a
// JSON string with the error's display text that rejects the page's promise.
struct BridgeAnswer {
    bool ok = false;
    Json value;
};

// `dispatch_bridge` with its error turned into display text.
asio::awaitable<BridgeAnswer> bridge(std::shared_ptr<BridgeHost> app, std::string method, Args args);

}  // namespace tarnix::bridge
