#pragma once
// The one IPC command, `bridge` {method, args}, behind the shell-page guard.

#include <memory>

#include <asio/any_io_executor.hpp>

#include "bridge/host.hpp"
#include "platform/ipc.hpp"
#include "platform/platform.hpp"

namespace tarnix::bridge {

// The command table: a call named "bridge" whose `method` is text and whose
// `args` is an array starts `bridge` as its own task on `executor` and is
// answered when that task finishes; wrong or missing arguments are rejected
// with the framework's text naming the command and the argument. Any other
// command is not handled. Never waits.
bool invoke_handler(platform::IpcCall& call, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor);

// The guard wrapped around the command tables: `bridge`, then the window
// commands of `windows` (none when null). What `install_ipc` runs for every
// admitted message.
bool handle_ipc(platform::IpcCall& call, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor,
                platform::Platform* windows);

// Installs the IPC entry on the engine: each message, the JSON text
// {"command", "payload"} that the shell page posts, is admitted by the main
// window's grant ("Command {} not allowed by ACL" otherwise), then goes through
// the guard and the command table (`bridge`, then `window`); the reply is the
// value's JSON text, or an error whose display text rejects the page's call. A
// message that is no such object, nests deeper than the record readers allow, has
// anything after it or names a key twice is refused with "The message could not be
// read.". The engine keeps `app` until
// its handler is replaced (an application that holds the engine must replace it
// to be released).
void install_ipc(platform::Platform& engine, std::shared_ptr<BridgeHost> app, asio::any_io_executor executor);

}  // namespace tarnix::bridge
