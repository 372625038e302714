#pragma once
// Importing from other browsers and the backup file, as the application carries
// them out; the bridge methods read their arguments and call these.

#include <string>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"

namespace tarnix::bridge {

class ImportCommands {
public:
    virtual ~ImportCommands() = default;

    // The importable profiles of other browsers, as a JSON array.
    virtual asio::awaitable<Result<Json>> scan_profiles() = 0;
    // Bookmarks and history of the scanned profile at `folder` into the workspace
    // `target` names (an id) or describes (a new workspace); `options` selects.
    virtual asio::awaitable<Result<Json>> import_profile(std::string folder, Json target, Json options) = 0;
    // The backup file written where the user chooses, or read from the file the user picks.
    virtual asio::awaitable<Result<Json>> export_backup() = 0;
    virtual asio::awaitable<Result<Json>> restore_backup() = 0;
};

}  // namespace tarnix::bridge
