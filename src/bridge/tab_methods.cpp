// Tabs and navigation. The tab commands are not in this build yet: each method
// reads its arguments as the page sends them and then answers Unsupported.

#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

namespace {

// createTab and openNewWindow: one options object.
struct CreateTabOptions {
    std::optional<std::string> workspace_id;
    std::optional<std::string> url;
    bool activate = true;
};

CreateTabOptions create_tab_options(const Args& args) {
    Json options = arg_object(args, 0);
    CreateTabOptions out;
    out.workspace_id = member_text(options, "workspaceId");
    out.url = member_text(options, "url");
    auto activate = options.find("activate");
    out.activate = !(activate != options.end() && activate->is_boolean() && !activate->get<bool>());
    return out;
}

// navBack, navForward, reloadTab, hardReload, navStop on the active tab.
Task tab_action_on_active(Call c, [[maybe_unused]] int action) {
    co_return not_built(c);
}

}  // namespace

Task create_tab(Call c) {
    [[maybe_unused]] auto options = create_tab_options(c.args);
    co_return not_built(c);
}

Task close_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    co_return not_built(c);
}

Task switch_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    co_return not_built(c);
}

Task duplicate_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    co_return not_built(c);
}

Task sleep_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    co_return not_built(c);
}

Task mute_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    [[maybe_unused]] bool muted = arg_bool(c.args, 2);
    co_return not_built(c);
}

Task pin_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    [[maybe_unused]] bool pinned = arg_bool(c.args, 2);
    co_return not_built(c);
}

Task move_tab(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    [[maybe_unused]] Json placement = arg_raw(c.args, 2);
    co_return not_built(c);
}

Task reopen_closed_tab(Call c) {
    [[maybe_unused]] auto workspace_id = arg_opt_text(c.args, 0);
    co_return not_built(c);
}

Task nav_go(Call c) {
    TARNIX_BRIDGE_READ(input, arg_text(c.args, 0));
    co_return not_built(c);
}

Task nav_back(Call c) { co_return co_await tab_action_on_active(c, 0); }
Task nav_forward(Call c) { co_return co_await tab_action_on_active(c, 1); }
Task reload_tab(Call c) { co_return co_await tab_action_on_active(c, 2); }
Task hard_reload(Call c) { co_return co_await tab_action_on_active(c, 3); }
Task nav_stop(Call c) { co_return co_await tab_action_on_active(c, 4); }

Task reload_tab_by_id(Call c) {
    TARNIX_BRIDGE_READ(ref, arg_tab_ref(c.args));
    co_return not_built(c);
}

Task view_source(Call c) {
    co_return not_built(c);
}

}  // namespace tarnix::bridge::methods
