// Boosts, shields and the cookie methods. The boost commands, the shield counters
// and forgetSite's last step are the host's library commands (Unsupported for a
// host without them).
// Where the read order differs from the positions, it decides which error a
// call with several bad arguments gets.

#include "bridge/library_commands.hpp"
#include "bridge/methods.hpp"
#include "state/shield_ops.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

namespace {

// One shield change under the state lock, published on every outcome.
template <class Change>
[[nodiscard]] Result<void> change_and_publish(Call& c, Change change) {
    Result<void> outcome;
    c.host.with_state([&](state::AppState& s) { outcome = change(s); });
    c.host.publish_state();
    return outcome;
}

}  // namespace

Task save_boost(Call c) {
    Json fields = arg_raw(c.args, 0);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->save_boost(std::move(fields));
}

Task delete_boost(Call c) {
    auto boost_id = CO_TRY(arg_text(c.args, 0));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->delete_boost(std::move(boost_id));
}

Task toggle_boost(Call c) {
    auto boost_id = CO_TRY(arg_text(c.args, 0));
    bool enabled = arg_bool(c.args, 1);
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->toggle_boost(std::move(boost_id), enabled);
}

Task list_boosts(Call c) {
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->list_boosts();
}

Task get_shield_stats(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto origin = CO_TRY(arg_text(c.args, 1));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    co_return co_await library->get_shield_stats(std::move(workspace_id), std::move(origin));
}

Task get_shield_rules(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto origin = CO_TRY(arg_text(c.args, 1));
    Json rules;
    c.host.with_state([&](state::AppState& s) { rules = state::get_shield_rules(s, workspace_id, origin); });
    co_return rules;
}

// Read order: origin, rules, workspace id.
Task set_site_shield_rules(Call c) {
    auto origin = CO_TRY(arg_text(c.args, 1));
    Json rules = arg_object(c.args, 2);
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    co_return answer_of(change_and_publish(c, [&](state::AppState& s) {
        return state::set_site_shield_rules(s, workspace_id, origin, rules);
    }));
}

// Read order: origin, workspace id.
Task reset_site_shield(Call c) {
    auto origin = CO_TRY(arg_text(c.args, 1));
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    co_return answer_of(change_and_publish(
        c, [&](state::AppState& s) { return state::reset_site_shield(s, workspace_id, origin); }));
}

// Read order: defaults, workspace id.
Task set_shield_defaults(Call c) {
    Json defaults = arg_object(c.args, 1);
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    co_return answer_of(change_and_publish(
        c, [&](state::AppState& s) { return state::set_shield_defaults(s, workspace_id, defaults); }));
}

// Read order: origin, permission, decision, workspace id.
Task set_site_permission(Call c) {
    auto origin = CO_TRY(arg_text(c.args, 1));
    auto permission = CO_TRY(arg_text(c.args, 2));
    auto decision = CO_TRY(arg_text(c.args, 3));
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    co_return answer_of(change_and_publish(c, [&](state::AppState& s) {
        return state::set_site_permission(s, workspace_id, origin, permission, decision);
    }));
}

// The site's shield entry, then its permissions, then its counters; the first
// failure ends the call.
Task forget_site(Call c) {
    auto workspace_id = CO_TRY(arg_text(c.args, 0));
    auto origin = CO_TRY(arg_text(c.args, 1));
    LibraryCommands* library = c.host.library_commands();
    if (!library) co_return not_built(c);
    // Both lists in one change, so the page sees one new state.
    auto removed = change_and_publish(c, [&](state::AppState& s) -> Result<void> {
        for (const char* list : {"siteShields", "sitePermissions"})
            TRY(state::remove_site_entry(s, workspace_id, list, origin));
        return {};
    });
    CO_TRY(std::move(removed));
    co_return co_await library->forget_site_stats(std::move(workspace_id), std::move(origin));
}

// The page's cookie tools have no native side: fixed answers, no argument read.
Task clear_site_cookies(Call) {
    co_return Json(0);
}

Task list_cookies(Call) {
    co_return Json::array();
}

}  // namespace tarnix::bridge::methods
