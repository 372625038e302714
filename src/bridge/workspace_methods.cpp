// Workspaces, proxy check and settings. Their commands are not in this build
// yet: each method reads its arguments and answers Unsupported.

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

namespace {

// The only fields openIncognitoWindow sends.
Json incognito_workspace_fields() {
    return {{"name", "Incognito"}, {"color", "#6b7280"}, {"icon", "eye-off"}, {"incognito", true}};
}

}  // namespace

Task create_workspace(Call c) {
    [[maybe_unused]] Json fields = arg_raw(c.args, 0);
    co_return not_built(c);
}

Task open_incognito_window(Call c) {
    [[maybe_unused]] Json fields = incognito_workspace_fields();
    co_return not_built(c);
}

Task update_workspace(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] Json fields = arg_object(c.args, 1);
    co_return not_built(c);
}

Task delete_workspace(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task switch_workspace(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task mute_workspace(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    [[maybe_unused]] bool muted = arg_bool(c.args, 1);
    co_return not_built(c);
}

Task clear_workspace_data(Call c) {
    TARNIX_BRIDGE_READ(workspace_id, arg_text(c.args, 0));
    co_return not_built(c);
}

Task check_proxy(Call c) {
    TARNIX_BRIDGE_READ(proxy, arg_proxy_config(c.args, 0));
    co_return not_built(c);
}

Task update_settings(Call c) {
    [[maybe_unused]] Json patch = arg_object(c.args, 0);
    co_return not_built(c);
}

// Negates `showBookmarksBar` of a snapshot through update_settings.
Task toggle_bookmarks_bar(Call c) {
    co_return not_built(c);
}

}  // namespace tarnix::bridge::methods
