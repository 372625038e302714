// Extensions. Only the install confirmation is in this build; every other method
// reads the arguments it can read without its operation and answers Unsupported.

#include "bridge/methods.hpp"
#include "crx/installs.hpp"

namespace tarnix::bridge::methods {

// The built-in ad-block entry, then the user extensions' entries.
Task list_extensions(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

// After the id, what is read depends on whether it names a user extension:
// position 3 (an optional ContentRect) then position 2 (workspace id) for one,
// only position 3 for the built-in ad-block extension.
Task activate_extension(Call c) {
    TARNIX_BRIDGE_READ(extension_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task open_adblock_popup(Call c) {
    [[maybe_unused]] auto anchor = arg_opt_content_rect(c.args, 0);  // a value that is not one is none
    co_return not_built(c);
}

Task open_adblock_dashboard(Call c) {
    co_return not_built(c);
}

// For a user extension positions 2 (workspace id) and 3 (flag); for the
// built-in one only the flag, stored as the setting `ublockPinned`.
Task pin_extension(Call c) {
    TARNIX_BRIDGE_READ(extension_id, arg_text(c.args, 0));
    co_return not_built(c);
}

// Position 2 is not read.
Task set_extension_enabled(Call c) {
    TARNIX_BRIDGE_READ(extension_id, arg_text(c.args, 0));
    [[maybe_unused]] bool enabled = arg_bool(c.args, 2);
    co_return not_built(c);
}

Task reload_extension(Call c) {
    TARNIX_BRIDGE_READ(extension_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task unload_extension(Call c) {
    TARNIX_BRIDGE_READ(extension_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task load_unpacked_extension(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task update_extensions(Call c) {
    co_return not_built(c);
}

Task confirm_extension_install(Call c) {
    TARNIX_BRIDGE_READ(pending_id, arg_text(c.args, 0));
    const bool accepted = arg_bool(c.args, 1);
    crx::ExtensionHost* extensions = c.host.extensions();
    if (!extensions) co_return not_built(c);
    auto done = crx::confirm_extension_install(*extensions, *pending_id, accepted);
    if (!done) co_return std::unexpected(std::move(done).error());
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
