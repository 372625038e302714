// Import, backup, updates and sync.

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

namespace {

// Not in this build yet: scanProfiles, exportBackup, restoreBackup and the
// update service's methods; none reads an argument.
Task no_arguments(Call c) {
    co_return not_built(c);
}

}  // namespace

Task scan_profiles(Call c) { co_return co_await no_arguments(c); }

Task import_profile(Call c) {
    TARNIX_BRIDGE_READ(folder, arg_text(c.args, 0));
    [[maybe_unused]] Json target = arg_raw(c.args, 1);
    [[maybe_unused]] Json choice = arg_raw(c.args, 2);
    co_return not_built(c);
}

Task export_backup(Call c) { co_return co_await no_arguments(c); }
Task restore_backup(Call c) { co_return co_await no_arguments(c); }
Task check_for_updates(Call c) { co_return co_await no_arguments(c); }
Task install_update(Call c) { co_return co_await no_arguments(c); }
Task get_update_state(Call c) { co_return co_await no_arguments(c); }

// Sync has no native side in this version.
Task get_sync_status(Call) {
    co_return Json{{"state", "unavailable"}, {"message", "Sync is not available in this version."}};
}

Task answer_null(Call) {
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
