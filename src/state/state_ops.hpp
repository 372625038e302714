#pragma once
// The changes that the bridge, the page-event pump and the background tasks
// make to workspaces and tabs. Each works on the state its caller has locked;
// the caller releases the lock and publishes afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// The first workspace (in list order) and the first tab with exactly that id.
Workspace* find_workspace(AppState& state, std::string_view workspace_id);
const Workspace* find_workspace(const AppState& state, std::string_view workspace_id);
Tab* find_tab(Workspace& workspace, std::string_view tab_id);
// The tab of that workspace; none when either is missing.
Tab* find_tab(AppState& state, std::string_view workspace_id, std::string_view tab_id);
bool has_group(const Workspace& workspace, std::string_view group_id);

// A proxy is set and its host is not blank (trimmed the way the workspace checks
// and `proxy_server_url` trim it).
bool has_usable_proxy_host(const Workspace& workspace);

// The timezone the workspace's pages get: the first set of the proxy's
// `timezoneManual`, the workspace's `timezone` and the proxy's `timezone`, the
// proxy counting only while its host is not blank; an empty result is none.
std::optional<std::string> effective_timezone(const Workspace& workspace);

// Removes the tab; the follower (or the one before the last) becomes active
// when the active tab closed; a workspace left without tabs gets one at
// `replacement_address`. None when the workspace or tab is missing.
std::optional<Tab> close_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                      std::string_view replacement_address);

// Shows the tab and its workspace; with `keep_split` and a split partner set,
// switching within the pair moves only the focus.
[[nodiscard]] Result<void> activate_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                 bool keep_split);

// The tab `step` places from the workspace's active tab, round from the last tab to
// the first and back; from the first (or, going back, the last) without an active
// tab. None for a workspace without tabs.
const Tab* stepped_tab(const Workspace& workspace, int step);

// Shows the workspace, giving it a tab at `replacement_address` when it has none.
[[nodiscard]] Result<void> activate_workspace_in_state(AppState& state, std::string_view workspace_id,
                                                       std::string_view replacement_address);

// The workspace whose proxy a check against `host`:`port` belongs to: it has a
// proxy, whose host is not blank and equals `host` exactly, on that port.
Workspace* proxy_check_target(AppState& state, std::string_view workspace_id, std::string_view host,
                              std::uint16_t port);

// Writes a proxy check's outcome into a workspace found by `proxy_check_target`.
void apply_proxy_check(Workspace& workspace, bool success, const std::optional<std::string>& detected_timezone,
                       const nlohmann::json& answer);

// The whole operation: false, with nothing changed, unless the check still
// belongs to the workspace's proxy; then whether `params_of` (the workspace's
// webview parameters) differs after the change.
template <class ParamsOf>
bool apply_proxy_check_in_state(AppState& state, std::string_view workspace_id, std::string_view host,
                                std::uint16_t port, bool success, const std::optional<std::string>& detected_timezone,
                                const nlohmann::json& answer, ParamsOf&& params_of) {
    Workspace* ws = proxy_check_target(state, workspace_id, host, port);
    if (!ws) return false;
    const auto before = params_of(std::as_const(*ws));
    apply_proxy_check(*ws, success, detected_timezone, answer);
    return !(before == params_of(std::as_const(*ws)));
}

// Sets or clears the split partner; a partner given while `splitMode` is
// "single" turns the mode to "horizontal" (even when the workspace is missing).
void set_split_tab_in_state(AppState& state, std::string_view workspace_id, const std::optional<std::string>& partner);

// Stores the ratio within 0.25 … 0.75; a ratio that is no number changes nothing.
void set_split_ratio_in_state(AppState& state, std::string_view workspace_id, double ratio);

// Appends the workspace and makes it the active one.
void add_workspace_in_state(AppState& state, Workspace workspace);

// Removes every workspace with the id; the first remaining one becomes active
// when the active one went.
void delete_workspace_in_state(AppState& state, std::string_view workspace_id);

// Replaces the workspace's proxy status with an egress look-up's answer (none
// when the look-up failed).
void apply_egress_lookup_in_state(AppState& state, std::string_view workspace_id, const nlohmann::json* answer);

[[nodiscard]] Result<void> set_tab_muted_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                  bool muted);

// Answers whether the previous address was a web page.
[[nodiscard]] Result<bool> navigate_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                 std::string_view address);

[[nodiscard]] Result<void> sleep_tab_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id);

// Page-event setters: no publication, the pump sends "tb:tab" with the copy.
[[nodiscard]] Result<Tab> set_tab_title_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                 std::string_view title);
[[nodiscard]] Result<Tab> set_tab_history_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                   bool can_go_back, bool can_go_forward);
// `changed` is left alone when the tab shows the source of the same address.
[[nodiscard]] Result<Tab> set_tab_url_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                               std::string_view address, bool& changed);
[[nodiscard]] Result<void> set_tab_favicon_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                    const std::optional<std::string>& favicon);
[[nodiscard]] Result<void> set_tab_loading_in_state(AppState& state, std::string_view workspace_id, std::string_view tab_id,
                                                    bool loading);

}  // namespace tarnix::state
