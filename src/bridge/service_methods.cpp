// Import, backup, updates and sync. Import, backup and updates call the host's
// commands (Unsupported for a host without them).

#include "bridge/import_commands.hpp"
#include "bridge/methods.hpp"
#include "bridge/update_commands.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

// Import and backup share one host interface, so a host without it answers Unsupported to all four
// of these methods.
Task scan_profiles(Call c) {
    ImportCommands* commands = c.host.import_commands();
    if (!commands) co_return not_built(c);
    co_return co_await commands->scan_profiles();
}

Task import_profile(Call c) {
    // Only the folder must be text; the target and the choice go on unchecked for the import
    // command to judge.
    auto folder = CO_TRY(arg_text(c.args, 0));
    Json target = arg_raw(c.args, 1);
    Json choice = arg_raw(c.args, 2);
    ImportCommands* commands = c.host.import_commands();
    if (!commands) co_return not_built(c);
    auto op = commands->import_profile(std::move(folder), std::move(target), std::move(choice));
    // An asio awaitable is move-only and can be awaited once, so `op` has to be moved into the
    // co_await.
    co_return co_await std::move(op);
}

Task export_backup(Call c) {
    ImportCommands* commands = c.host.import_commands();
    if (!commands) co_return not_built(c);
    co_return co_await commands->export_backup();
}

Task restore_backup(Call c) {
    ImportCommands* commands = c.host.import_commands();
    if (!commands) co_return not_built(c);
    co_return co_await commands->restore_backup();
}
// The update methods read no argument.
Task check_for_updates(Call c) {
    UpdateCommands* commands = c.host.update_commands();
    if (!commands) co_return not_built(c);
    co_return co_await commands->check_for_updates();
}

Task install_update(Call c) {
    UpdateCommands* commands = c.host.update_commands();
    if (!commands) co_return not_built(c);
    co_return co_await commands->install_update();
}

Task get_update_state(Call c) {
    UpdateCommands* commands = c.host.update_commands();
    if (!commands) co_return not_built(c);
    // A plain call with no co_await: the state is returned at once, while checking and installing
    // may suspend.
    co_return commands->get_update_state();
}

// Sync has no native side in this version.
Task get_sync_status(Call) {
    // A normal answer and not an error, so the page's call succeeds and carries a message.
    co_return Json{{"state", "unavailable"}, {"message", "Sync is not available in this version."}};
}

// Succeeds with JSON null whatever arguments came, unlike a name outside the table, which finds no
// handler.
Task answer_null(Call) {
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
