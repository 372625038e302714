// Workspaces, proxy check and settings. They call the host's commands (Unsupported
// for a host without them).

#include "address/json_readers.hpp"
#include "bridge/library_commands.hpp"
#include "bridge/methods.hpp"
#include "bridge/workspace_commands.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

namespace {

// The only fields openIncognitoWindow sends.
Json incognito_workspace_fields() {
    // Every inner list is a pair that begins with a string, so nlohmann builds an object here and
    // not an array of arrays.
    return {{"name", "Incognito"}, {"color", "#6b7280"}, {"icon", "eye-off"}, {"incognito", true}};
}

}  // namespace

Task create_workspace(Call c) {
    // Unlike the update below, which reads its fields with arg_object, this passes the argument on
    // raw, so what counts as a usable description is decided by the command.
    Json fields = arg_raw(c.args, 0);
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto made = co_await commands->create_workspace(std::move(fields));
    co_return answer_of(std::move(made));
}

// Takes nothing from the page and goes through the same command as an ordinary new workspace; only
// the fixed fields set it apart. The answer is likewise the new workspace's id.
Task open_incognito_window(Call c) {
    Json fields = incognito_workspace_fields();
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto made = co_await commands->create_workspace(std::move(fields));
    co_return answer_of(std::move(made));
}

Task update_workspace(Call c) {
    // The id is read first, so a call with a bad id ends here, before the fields are looked at or
    // the host is asked for its commands.
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    Json fields = arg_object(c.args, 1);
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto done = co_await commands->update_workspace(std::move(workspace_id), std::move(fields));
    co_return answer_of(std::move(done));
}

Task delete_workspace(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto done = co_await commands->delete_workspace(std::move(workspace_id));
    co_return answer_of(std::move(done));
}

Task switch_workspace(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto done = co_await commands->switch_workspace(std::move(workspace_id));
    co_return answer_of(std::move(done));
}

Task mute_workspace(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    // The wanted state, not a toggle, so repeating a call does not flip the sound back.
    bool muted = arg_bool(c.args, 1);
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto done = co_await commands->mute_workspace(std::move(workspace_id), muted);
    co_return answer_of(std::move(done));
}

Task clear_workspace_data(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    auto done = co_await commands->clear_workspace_data(std::move(workspace_id));
    co_return answer_of(std::move(done));
}

Task check_proxy(Call c) {
    auto proxy = CO_TRY(arg_proxy_config(c.args, 0));
    WorkspaceCommands* commands = c.host.workspace_commands();
    if (!commands) co_return not_built(c);
    // The command returns plain Json and not a Result, so a proxy that fails its test still
    // resolves the call, with `ok` false inside. The call itself fails only for a bad
    // configuration argument or a host without workspace commands.
    Json answer = co_await commands->check_proxy(std::move(proxy));
    co_return answer;
}

Task update_settings(Call c) {
    Json patch = arg_object(c.args, 0);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    // The library command's outcome is returned as it stands, whereas the workspace commands'
    // results go through answer_of first.
    co_return co_await library->update_settings(std::move(patch));
}

// Negates `showBookmarksBar` of a snapshot through update_settings.
Task toggle_bookmarks_bar(Call c) {
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    // Copied out as a plain bool, so nothing refers to the snapshot once this line is done.
    bool shown = address::setting_flag(c.host.snapshot_state().settings, "showBookmarksBar");
    Json patch = Json::object();
    // The patch holds this one key: with the bar shown it is {"showBookmarksBar": false}, with it
    // hidden the value is true.
    patch["showBookmarksBar"] = !shown;
    co_return co_await library->update_settings(std::move(patch));
}

}  // namespace tarnix::bridge::methods
