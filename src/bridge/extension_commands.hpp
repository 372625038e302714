#pragma once
// The extension commands as the application carries them out: the extension list
// and its management, store updates, popups and pages. The bridge methods read
// their arguments and call these; each answers the page's JSON.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/call.hpp"
#include "state/window_records.hpp"

namespace tarnix::bridge {

class ExtensionCommands {
public:
    virtual ~ExtensionCommands() = default;

    // Whether `id` is the path of an entry of `userExtensions`.
    virtual bool is_user_extension(const std::string& id) = 0;

    virtual asio::awaitable<Answer> list_extensions(std::string workspace_id) = 0;
    virtual asio::awaitable<Answer> activate_extension(std::string extension_id, std::optional<state::ContentRect> anchor) = 0;
    virtual asio::awaitable<Answer> open_adblock_popup(std::optional<state::ContentRect> anchor) = 0;
    virtual asio::awaitable<Answer> open_adblock_dashboard() = 0;
    virtual asio::awaitable<Answer> pin_extension(std::string extension_id, bool pinned) = 0;
    virtual asio::awaitable<Answer> pin_builtin_extension(bool pinned) = 0;
    virtual asio::awaitable<Answer> set_extension_enabled(std::string extension_id, bool enabled) = 0;
    virtual asio::awaitable<Answer> reload_extension(std::string extension_id) = 0;
    virtual asio::awaitable<Answer> unload_extension(std::string extension_id) = 0;
    virtual asio::awaitable<Answer> load_unpacked_extension(std::string workspace_id) = 0;
    virtual asio::awaitable<Answer> update_extensions() = 0;
};

}  // namespace tarnix::bridge
