// Tabs and navigation. Each method reads its arguments as the page sends them and
// awaits the host's tab command; a host without tab commands answers Unsupported.

#include "bridge/methods.hpp"
#include "bridge/tab_commands.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

namespace {

// createTab and openNewWindow: one options object.
struct CreateTabOptions {
    std::optional<std::string> workspace_id;
    std::optional<std::string> url;
    // Stays true unless the page asks otherwise, so an empty options object opens an activated
    // tab.
    bool activate = true;
};

CreateTabOptions create_tab_options(const Args& args) {
    Json options = arg_object(args, 0);
    CreateTabOptions out;
    out.workspace_id = member_text(options, "workspaceId");
    out.url = member_text(options, "url");
    auto activate = options.find("activate");
    // Only a JSON boolean false turns activation off. A missing key, null, 0 or the text "false"
    // all leave it true. The type test has to come before get<bool>(), which throws on a value
    // that is not a boolean.
    out.activate = !(activate != options.end() && activate->is_boolean() && !activate->get<bool>());
    return out;
}

// Keeps three outcomes apart: a failed command stays an error, an id becomes a JSON string, and
// success without an id becomes null. A null therefore tells the page that there was nothing to
// act on, not that the command failed.
Answer answer_optional_id(const Result<std::optional<std::string>>& id) {
    if (!id) return std::unexpected(id.error());
    return *id ? Json(**id) : Json(nullptr);
}

// Shared by the reload of a named tab and the five actions on the current one; an empty `tab`
// stands for the current tab. The host check is done here, so the callers have none of their own.
Task run_action(Call c, std::optional<TabRef> tab, platform::TabAction action) {
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->run_tab_action(std::move(tab), action);
    // An awaitable can be moved but not copied and is awaited once, hence the std::move; `op` is
    // spent afterwards.
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

// navBack, navForward, reloadTab, hardReload, navStop on the current tab.
Task tab_action_on_active(Call c, platform::TabAction action) {
    auto op = run_action(c, std::nullopt, action);
    co_return co_await std::move(op);
}

}  // namespace

Task create_tab(Call c) {
    auto options = create_tab_options(c.args);
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    // The tab to insert after is left empty on this path, so by the command's contract the new tab
    // goes to the end of the list.
    auto op = tabs->create_tab(std::move(options.workspace_id), std::move(options.url), std::nullopt, options.activate);
    auto id = co_await std::move(op);
    co_return answer_of(std::move(id));
}

// The reference is read before the host is asked for its commands, so a bad reference gets the
// argument error even on a host without tab commands. The other methods that take a tab keep this
// order.
Task close_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->close_tab(std::move(ref));
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task switch_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->switch_tab(std::move(ref));
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task duplicate_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->duplicate_tab(std::move(ref));
    auto id = co_await std::move(op);
    co_return answer_of(std::move(id));
}

Task sleep_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->sleep_tab(std::move(ref));
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task mute_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    // The wanted state, not a toggle: sending the same call twice asks for the same result.
    // Pinning works the same way.
    bool muted = arg_bool(c.args, 2);
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->mute_tab(std::move(ref), muted);
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task pin_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    bool pinned = arg_bool(c.args, 2);
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->pin_tab(std::move(ref), pinned);
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task move_tab(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    // Handed on without a look at its keys; judging the placement is left to the command.
    Json placement = arg_raw(c.args, 2);
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->move_tab(std::move(ref), std::move(placement));
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

Task reopen_closed_tab(Call c) {
    auto workspace_id = arg_opt_text(c.args, 0);
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->reopen_closed_tab(std::move(workspace_id));
    auto id = co_await std::move(op);
    co_return answer_optional_id(id);
}

Task nav_go(Call c) {
    auto input = CO_TRY(arg_text(c.args, 0));
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->nav_go(std::move(input));
    auto done = co_await std::move(op);
    co_return answer_of(std::move(done));
}

// These five differ only in the action they pass and read no arguments, so the tab is whichever
// one is current when the command runs.
Task nav_back(Call c) { co_return co_await tab_action_on_active(c, platform::TabAction::Back); }
Task nav_forward(Call c) { co_return co_await tab_action_on_active(c, platform::TabAction::Forward); }
Task reload_tab(Call c) { co_return co_await tab_action_on_active(c, platform::TabAction::Reload); }
Task hard_reload(Call c) { co_return co_await tab_action_on_active(c, platform::TabAction::HardReload); }
Task nav_stop(Call c) { co_return co_await tab_action_on_active(c, platform::TabAction::Stop); }

Task reload_tab_by_id(Call c) {
    auto ref = CO_TRY(arg_tab_ref(c.args));
    auto op = run_action(c, std::move(ref), platform::TabAction::Reload);
    co_return co_await std::move(op);
}

Task view_source(Call c) {
    TabCommands* tabs = c.host.tab_commands();
    if (!tabs) co_return not_built(c);
    auto op = tabs->view_source();
    auto id = co_await std::move(op);
    co_return answer_optional_id(id);
}

}  // namespace tarnix::bridge::methods
