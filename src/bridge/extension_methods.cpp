// Extensions: the list and its management, activation, popups, updates and installs.

#include "bridge/extension_commands.hpp"
#include "bridge/methods.hpp"
#include "crx/installs.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

// The built-in ad-block entry, then the user extensions' entries.
Task list_extensions(Call c) {
    // The argument is read before the host is asked for its commands, so a wrong one is reported
    // as Invalid even where the method itself is Unsupported. The other methods here that require
    // a text keep the same order.
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->list_extensions(std::move(workspace_id));
}

// The page's order: position 1 a workspace id (not read), position 2 the extension
// id, then the anchor (an optional ContentRect) or the flag at position 3.
Task activate_extension(Call c) {
    auto extension_id = CO_TRY(arg_text(c.args, 1));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    auto anchor = arg_opt_content_rect(c.args, 2);
    // An id that is not the path of a user extension is taken as the built-in ad-block entry, with
    // no check against a fixed id.
    if (extensions->is_user_extension(extension_id))
        co_return co_await extensions->activate_extension(std::move(extension_id), anchor);
    // For the built-in entry the anchor picks the view: a readable rectangle at position 3 opens
    // the popup there, while null, nothing or an unreadable value opens the dashboard.
    if (anchor) co_return co_await extensions->open_adblock_popup(anchor);
    co_return co_await extensions->open_adblock_dashboard();
}

// No ids come before the anchor here, so it is at position 1. Without an anchor this still asks
// for the popup, unlike `activate_extension`, which turns to the dashboard.
Task open_adblock_popup(Call c) {
    auto anchor = arg_opt_content_rect(c.args, 0);  // a value that is not one is none
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->open_adblock_popup(anchor);
}

Task open_adblock_dashboard(Call c) {
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->open_adblock_dashboard();
}

// For the built-in extension the flag is stored as the setting `ublockPinned`.
Task pin_extension(Call c) {
    auto extension_id = CO_TRY(arg_text(c.args, 1));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    // The same split as in `activate_extension`: ids that are not user extensions go to the
    // built-in entry. The flag counts only as JSON true, so leaving it out unpins.
    if (extensions->is_user_extension(extension_id))
        co_return co_await extensions->pin_extension(std::move(extension_id), arg_bool(c.args, 2));
    co_return co_await extensions->pin_builtin_extension(arg_bool(c.args, 2));
}

// Unlike pinning, this has no branch for the built-in entry: the id goes to the command as sent. A
// missing or non-boolean flag reads as false and so disables.
Task set_extension_enabled(Call c) {
    auto extension_id = CO_TRY(arg_text(c.args, 1));
    bool enabled = arg_bool(c.args, 2);
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->set_extension_enabled(std::move(extension_id), enabled);
}

Task reload_extension(Call c) {
    // Just position 2 is read; a missing or odd workspace id at position 1 raises no error.
    auto extension_id = CO_TRY(arg_text(c.args, 1));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->reload_extension(std::move(extension_id));
}

Task unload_extension(Call c) {
    auto extension_id = CO_TRY(arg_text(c.args, 1));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->unload_extension(std::move(extension_id));
}

Task load_unpacked_extension(Call c) {
    // Here the workspace id at position 1 is required, whereas the methods that act on one
    // extension skip it.
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->load_unpacked_extension(std::move(workspace_id));
}

Task update_extensions(Call c) {
    ExtensionCommands* extensions = c.host.extension_commands();
    if (!extensions) co_return not_built(c);
    co_return co_await extensions->update_extensions();
}

// Uses the host's `extensions()`, not `extension_commands()`; a host may offer either one without
// the other. Acceptance must be JSON true, so a missing flag counts as a refusal.
Task confirm_extension_install(Call c) {
    auto pending_id = CO_TRY(arg_text(c.args, 0));
    const bool accepted = arg_bool(c.args, 1);
    crx::ExtensionHost* extensions = c.host.extensions();
    if (!extensions) co_return not_built(c);
    // Nothing is awaited here: the outcome is known when the call returns, and `answer_of` turns
    // it into the page's answer.
    co_return answer_of(crx::confirm_extension_install(*extensions, pending_id, accepted));
}

}  // namespace tarnix::bridge::methods
