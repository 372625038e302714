/*
 * Builds a complete tab record in memory, with a title derived from the address; adding it to a
 * workspace is left to the caller.
 */
#include "state/new_tab.hpp"

#include "state/internal_pages.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"

namespace tarnix::state {

Tab new_tab(std::string_view workspace_id, std::string_view address) {
    Tab tab;
    tab.id = ids::new_id("tab");
    tab.workspace_id = std::string(workspace_id);
    tab.url = std::string(address);
    // The first match wins, so a blank address gets this title even if it is internal too.
    if (is_blank_address(address))
        tab.title = "New Tab";
    else if (is_internal_url(address))
        tab.title = internal_page_title(address);
    else
        tab.title = std::string(address);
    tab.favicon.reset();
    tab.group_id.reset();
    tab.loading = tab.pinned = tab.muted = tab.asleep = tab.can_go_back = tab.can_go_forward = false;
    tab.last_active_at = clock::now_ms();
    return tab;
}

}  // namespace tarnix::state
