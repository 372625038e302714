#include "state/workspace_ops.hpp"

#include <algorithm>
#include <string>

#include "state/state_ops.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"

namespace tarnix::state {

namespace {

bool names_a_tab(const Workspace& ws, const std::optional<std::string>& id) {
    return id && std::any_of(ws.tabs.begin(), ws.tabs.end(), [&](const Tab& t) { return t.id == *id; });
}

}  // namespace

Workspace new_workspace(std::string_view name, std::string_view color, std::string_view icon) {
    Workspace ws;
    ws.id = ids::new_id("ws");
    ws.partition = "persist:" + ws.id;
    ws.name = std::string(name);
    ws.color = std::string(color);
    ws.icon = std::string(icon);
    ws.fingerprint = Fingerprint{};
    ws.fingerprint->block_web_rtc = true;
    ws.fingerprint->canvas_noise = true;
    ws.muted = false;
    ws.incognito = false;
    ws.created_at = clock::now_ms();
    return ws;
}

void repair_tab_refs(Workspace& ws) {
    if (!names_a_tab(ws, ws.active_tab_id)) {
        if (ws.tabs.empty())
            ws.active_tab_id.reset();
        else
            ws.active_tab_id = ws.tabs.back().id;
    }
    if (!(names_a_tab(ws, ws.split_tab_id) && ws.split_tab_id != ws.active_tab_id)) ws.split_tab_id.reset();
    if (!(ws.split_tab_id && names_a_tab(ws, ws.focused_tab_id))) ws.focused_tab_id = ws.active_tab_id;
}

bool unarchive_tab(Workspace& ws, std::string_view archived_id, std::int64_t now) {
    auto it = std::find_if(ws.archived_tabs.begin(), ws.archived_tabs.end(),
                           [&](const ArchivedTab& a) { return a.id == archived_id; });
    if (it == ws.archived_tabs.end()) return false;
    ArchivedTab archived = std::move(*it);
    ws.archived_tabs.erase(it);

    if (archived.group_id && !has_group(ws, *archived.group_id)) archived.group_id.reset();

    Tab tab;
    tab.id = std::move(archived.id);
    tab.workspace_id = ws.id;
    tab.url = std::move(archived.url);
    tab.title = std::move(archived.title);
    tab.favicon = std::move(archived.favicon);
    tab.muted = archived.muted;
    tab.group_id = std::move(archived.group_id);
    tab.asleep = true;
    tab.loading = tab.pinned = tab.can_go_back = tab.can_go_forward = false;
    tab.last_active_at = now;
    ws.tabs.push_back(std::move(tab));
    return true;
}

}  // namespace tarnix::state
