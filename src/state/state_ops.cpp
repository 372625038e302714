/*
 * Finds workspaces and tabs by id in an AppState and changes them in place: closing, activating,
 * splitting, navigating and recording proxy results. The look-ups scan the lists and give back
 * pointers into them, so a pointer must not be kept across an insertion or removal in the same
 * list. A missing target is answered with null, an empty optional, false or a not-found error, or
 * the call quietly does nothing. Operations that change the tab list or the active and split ids
 * hand the workspace to repair_tab_refs before they finish.
 */
#include "state/state_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "state/message_field.hpp"
#include "state/internal_pages.hpp"
#include "state/new_tab.hpp"
#include "state/workspace_ops.hpp"
#include "util/clock.hpp"
#include "util/try.hpp"
#include "util/white_space.hpp"

namespace tarnix::state {

using nlohmann::json;

namespace {

// Reads an optional text from an answer whose shape is not known. A null pointer, a value that is
// no object, a missing key and a member of another type all give none; an empty text is kept as a
// value.
std::optional<std::string> text_member(const json* value, const char* key) {
    if (!value || !value->is_object()) return std::nullopt;
    auto it = value->find(key);
    if (it == value->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The tab of the workspace, or the not-found error "Tab" for either.
[[nodiscard]] Result<Tab*> tab_of(AppState& state, std::string_view workspace_id, std::string_view tab_id) {
    Tab* tab = find_tab(state, workspace_id, tab_id);
    if (!tab) return std::unexpected(AppError::not_found("Tab"));
    return tab;
}

}  // namespace

bool has_usable_proxy_host(const Workspace& ws) { return ws.proxy && !trim_white_space(ws.proxy->host).empty(); }

Workspace* find_workspace(AppState& state, std::string_view workspace_id) {
    // as_const selects the const overload; without it this function would call itself for ever.
    // Casting the const away again is sound because the state came in as non-const.
    return const_cast<Workspace*>(find_workspace(std::as_const(state), workspace_id));
}

const Workspace* find_workspace(const AppState& state, std::string_view workspace_id) {
    auto it = std::find_if(state.workspaces.begin(), state.workspaces.end(),
                           [&](const Workspace& w) { return w.id == workspace_id; });
    return it == state.workspaces.end() ? nullptr : &*it;
}

Tab* find_tab(Workspace& workspace, std::string_view tab_id) {
    auto it = std::find_if(workspace.tabs.begin(), workspace.tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
    return it == workspace.tabs.end() ? nullptr : &*it;
}

Tab* find_tab(AppState& state, std::string_view workspace_id, std::string_view tab_id) {
    Workspace* ws = find_workspace(state, workspace_id);
    return ws ? find_tab(*ws, tab_id) : nullptr;
}

bool has_group(const Workspace& workspace, std::string_view group_id) {
    return std::ranges::any_of(workspace.groups, [&](const TabGroup& g) { return g.id == group_id; });
}

std::optional<std::string> effective_timezone(const Workspace& ws) {
    // When this is true, ws.proxy is set, so the branches below may dereference it.
    const bool proxy_counts = has_usable_proxy_host(ws);
    const std::optional<std::string>* chosen = nullptr;
    if (proxy_counts && ws.proxy->timezone_manual)
        chosen = &ws.proxy->timezone_manual;
    else if (ws.timezone)
        chosen = &ws.timezone;
    else if (proxy_counts && ws.proxy->timezone)
        chosen = &ws.proxy->timezone;
    // The choice goes by which value is set, not by which has text. A manual zone of "" beside a
    // workspace zone of "Europe/Paris" is chosen and gives none; it does not fall through to
    // Paris.
    if (!chosen || (*chosen)->empty()) return std::nullopt;
    return **chosen;
}

std::optional<Tab> close_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                      std::string_view replacement_address) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return std::nullopt;
    auto it = std::find_if(ws->tabs.begin(), ws->tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
    if (it == ws->tabs.end()) return std::nullopt;

    // Taken before the erase, because afterwards the follower sits at this same index. With tabs
    // A, B, C, closing B (index 1) picks C, now at 1; closing C (index 2) is held to min(2, 1) = 1
    // and picks B.
    const auto index = static_cast<std::size_t>(it - ws->tabs.begin());
    // Moved out first, since the erase destroys the element. From here on the id is read from the
    // removed tab, which stays valid even if the caller's tab_id was a view of the id in the list.
    Tab removed = std::move(*it);
    ws->tabs.erase(it);

    if (ws->active_tab_id == removed.id) {
        if (ws->tabs.empty())
            ws->active_tab_id.reset();
        else
            ws->active_tab_id = ws->tabs[std::min(index, ws->tabs.size() - 1)].id;
        // The split ends with its active tab. When another tab closes, the split id is left as it
        // was for repair_tab_refs to look at.
        ws->split_tab_id.reset();
    }
    // Comes after the choice of a new active tab, which found nothing to choose in an empty list.
    // A workspace therefore leaves this function with at least one tab.
    if (ws->tabs.empty()) {
        ws->tabs.push_back(new_tab(ws->id, replacement_address));
        ws->active_tab_id = ws->tabs.back().id;
    }
    repair_tab_refs(*ws);
    return removed;
}

Result<void> activate_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                   bool keep_split) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return std::unexpected(AppError::not_found("Workspace"));
    Tab* tab = find_tab(*ws, tab_id);
    if (!tab) return std::unexpected(AppError::not_found("Tab"));

    // Written on each successful activation, also when only the focus moves within a split. Both
    // look-ups come before it, so a not-found error leaves the state unchanged.
    tab->last_active_at = clock::now_ms();
    const bool split_holds = keep_split && ws->split_tab_id.has_value();
    const bool in_pair = ws->active_tab_id == tab->id || ws->split_tab_id == tab->id;
    // With A active and B as its partner, activating B under keep_split leaves A active and moves
    // only the focus to B. Activating a third tab C, or B without keep_split, takes the other
    // branch and replaces the active tab.
    if (in_pair && split_holds) {
        ws->focused_tab_id = tab->id;
    } else {
        ws->active_tab_id = tab->id;
        ws->focused_tab_id = tab->id;
        repair_tab_refs(*ws);
    }
    // Applies to both branches: showing a tab also brings its workspace to the front.
    state.active_workspace_id = ws->id;
    return {};
}

const Tab* stepped_tab(const Workspace& ws, int step) {
    const auto n = static_cast<std::ptrdiff_t>(ws.tabs.size());
    if (n == 0) return nullptr;
    auto active = ws.active_tab_id ? std::ranges::find(ws.tabs, *ws.active_tab_id, &Tab::id) : ws.tabs.end();
    // Also covers an active id that matches no tab in the list. A step of 0 counts as forward here
    // and gives the first tab.
    if (active == ws.tabs.end()) return step < 0 ? &ws.tabs.back() : &ws.tabs.front();
    const std::ptrdiff_t at = active - ws.tabs.begin();
    // The remainder of a negative number is negative or zero in C++, so n is added and the
    // remainder taken again. With n = 3, at = 0 and step = -1: -1 % 3 = -1, plus 3 is 2, and 2 % 3
    // = 2, the last tab. Steps longer than the list wrap as well.
    return &ws.tabs[static_cast<std::size_t>(((at + step) % n + n) % n)];
}

Result<void> activate_workspace_in_state(AppState& state, std::string_view workspace_id,
                                         std::string_view replacement_address) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return std::unexpected(AppError::not_found("Workspace"));
    // Done before repair_tab_refs, so that the repair sees a list with at least one tab.
    if (ws->tabs.empty()) ws->tabs.push_back(new_tab(ws->id, replacement_address));
    repair_tab_refs(*ws);
    state.active_workspace_id = ws->id;
    return {};
}

Workspace* proxy_check_target(AppState& state, std::string_view workspace_id, std::string_view host,
                              std::uint16_t port) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws || !has_usable_proxy_host(*ws)) return nullptr;
    // Drops an answer that comes in after the proxy was edited: a check begun for port 8080 no
    // longer matches once the workspace uses port 1080. The stored host is compared as it stands,
    // with any surrounding blanks.
    if (ws->proxy->host != host || ws->proxy->port != port) return nullptr;
    return ws;
}

void apply_proxy_check(Workspace& ws, bool success, const std::optional<std::string>& detected_timezone,
                       const json& answer) {
    // The count for a failure without an earlier status. With one, a failure goes from 3 to 4, and
    // at the largest value it stays there instead of wrapping to 0; success sets it to 0 below.
    std::uint32_t errors = 1;
    if (ws.proxy_status) {
        const auto old = ws.proxy_status->health_errors;
        errors = old == std::numeric_limits<std::uint32_t>::max() ? old : old + 1;
    }
    std::optional<std::string> last_error;
    if (success) {
        // Must precede effective_timezone, which may choose this very value. A success without a
        // detected zone clears the old one, while a failure leaves the last detected zone in
        // place.
        if (ws.proxy) ws.proxy->timezone = detected_timezone;
        errors = 0;
    } else {
        last_error = message_field(answer);
    }
    const std::optional<std::string> timezone = effective_timezone(ws);

    ProxyStatus status;
    // This is the zone in effect, so a manual or workspace zone is reported here even when the
    // check detected another.
    status.timezone_detected = timezone;
    status.override_applied = timezone.has_value();
    status.health_errors = errors;
    status.last_error = std::move(last_error);
    status.updated_at = clock::now_ms();
    // The address, country and city are taken from the answer on failure too, if it carries them;
    // otherwise they become none, because the old status is replaced as a whole.
    status.connection_ip = text_member(&answer, "egressIp");
    status.connection_local = false;
    status.country_detected = text_member(&answer, "egressCountry");
    status.city_detected = text_member(&answer, "egressCity");
    ws.proxy_status = std::move(status);
}

void set_split_tab_in_state(AppState& state, std::string_view workspace_id, const std::optional<std::string>& partner) {
    // Only a given partner can change the mode, so clearing the split keeps "horizontal" or
    // whatever else is set. A missing or non-text splitMode is left alone.
    if (partner && state.settings.is_object()) {
        auto mode = state.settings.find("splitMode");
        if (mode != state.settings.end() && mode->is_string() && mode->get_ref<const std::string&>() == "single")
            *mode = "horizontal";
    }
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return;
    ws->split_tab_id = partner;
    // A new or cleared split starts with the focus on the active tab. The partner id is stored
    // without a look-up, and repair_tab_refs runs on the result.
    ws->focused_tab_id = ws->active_tab_id;
    repair_tab_refs(*ws);
}

void set_split_ratio_in_state(AppState& state, std::string_view workspace_id, double ratio) {
    Workspace* ws = find_workspace(state, workspace_id);
    // A NaN would pass any clamp untouched and reach the layout.
    if (!ws || std::isnan(ratio)) return;
    // Infinities do not need a test of their own: clamp turns them into 0.75 or 0.25.
    ws->split_ratio = std::clamp(ratio, 0.25, 0.75);
}

void add_workspace_in_state(AppState& state, Workspace workspace) {
    // The id must be copied before the workspace is moved into the list.
    state.active_workspace_id = workspace.id;
    state.workspaces.push_back(std::move(workspace));
}

void delete_workspace_in_state(AppState& state, std::string_view workspace_id) {
    std::erase_if(state.workspaces, [&](const Workspace& w) { return w.id == workspace_id; });
    // Reads workspace_id after the erase, so the caller must not pass a view of an id stored
    // inside the workspace being deleted.
    if (state.active_workspace_id == workspace_id) {
        if (state.workspaces.empty())
            state.active_workspace_id.reset();
        else
            state.active_workspace_id = state.workspaces.front().id;
    }
}

void apply_egress_lookup_in_state(AppState& state, std::string_view workspace_id, const json* answer) {
    Workspace* ws = find_workspace(state, workspace_id);
    if (!ws) return;
    ProxyStatus status;
    status.connection_ip = text_member(answer, "query");
    // The workspace's own zone wins over the looked-up one. A null answer gives none for both the
    // address and the zone, but still replaces the old status and stamps the time.
    status.timezone_detected = ws->timezone ? ws->timezone : text_member(answer, "timezone");
    status.last_error.reset();
    status.country_detected.reset();
    status.city_detected.reset();
    status.health_errors = 0;
    status.override_applied = false;
    status.connection_local = true;
    status.updated_at = clock::now_ms();
    ws->proxy_status = std::move(status);
}

Result<void> set_tab_muted_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                    bool muted) {
    // TRY passes the not-found error on to the caller, so the lines after it have a tab to work
    // with.
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    tab->muted = muted;
    return {};
}

Result<bool> navigate_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                   std::string_view address) {
    auto found = TRY(tab_of(state, workspace_id, tab_id));
    Tab& tab = *found;
    // Must be read before the new address overwrites the old one.
    const bool was_web_page = is_web_address(tab.url);
    tab.url = std::string(address);
    // A blank address loses title and icon but keeps its loading flag; an internal page gets its
    // title at once and stops loading. For any other address the title, icon and flag stay as they
    // were.
    if (is_blank_address(address)) {
        tab.title.clear();
        tab.favicon.reset();
    } else if (is_internal_url(address)) {
        tab.title = internal_page_title(address);
        tab.favicon.reset();
        tab.loading = false;
    }
    return was_web_page;
}

Result<void> sleep_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id) {
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    tab->asleep = true;
    // A sleeping tab must not go on showing as loading. Its address, title and icon are kept.
    tab->loading = false;
    return {};
}

Result<Tab> set_tab_title_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                   std::string_view title) {
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    tab->title = std::string(title);
    // Returns a copy, which the caller can go on using after the lock is released.
    return *tab;
}

Result<Tab> set_tab_history_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                     bool can_go_back, bool can_go_forward) {
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    tab->can_go_back = can_go_back;
    tab->can_go_forward = can_go_forward;
    return *tab;
}

Result<Tab> set_tab_url_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                 std::string_view address, bool& changed) {
    auto found = TRY(tab_of(state, workspace_id, tab_id));
    Tab& tab = *found;
    constexpr std::string_view source = "view-source:";
    const std::string_view current = tab.url;
    // Compares in pieces without building a new string. For address "X" the tab must hold 12 + 1 =
    // 13 characters, begin with the prefix and end in "X"; then the tab keeps its "view-source:X"
    // address. The view of tab.url must not be used after the assignment below.
    const bool source_of_same = current.size() == source.size() + address.size() && current.starts_with(source) &&
                                current.substr(source.size()) == address;
    if (!source_of_same) {
        // Compared before the assignment, since afterwards the two would always be equal.
        changed = tab.url != address;
        tab.url = std::string(address);
    }
    return tab;
}

Result<void> set_tab_favicon_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                      const std::optional<std::string>& favicon) {
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    // An empty optional removes the icon.
    tab->favicon = favicon;
    return {};
}

Result<void> set_tab_loading_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                      bool loading) {
    auto tab = TRY(tab_of(state, workspace_id, tab_id));
    tab->loading = loading;
    return {};
}

}  // namespace tarnix::state
