/*
 * Maps the names the page calls to their handlers. One constant array holds each name, its handler
 * and up to two tighter argument limits; method_table exposes it in order, while find_method goes
 * through a hash index built from it on the first lookup. The index stores pointers into the
 * array, which lives as long as the program, so a caller may keep the pointer it gets. No handler
 * is run and no limit applied here: the limits just travel with the entry.
 */
#include "bridge/method_table.hpp"

#include <unordered_map>

#include "bridge/arg_limits.hpp"
#include "bridge/methods.hpp"

namespace tarnix::bridge {

namespace {

// A row is name, handler, then optional limits as {index, text, total}; what is left out keeps
// ArgLimit's defaults. navGo's {0, max_address_bytes} tightens the text of argument 0 and leaves
// its total alone. Its unused second slot also has index 0, with the general limits, so code
// walking both slots must not let the second loosen the first. A single limit needs two braces
// thanks to brace elision; two limits need a third level, as in setSiteShieldRules. Names may
// share a handler, as createTab and openNewWindow do.
constexpr Method table[] = {
    {"createTab", &methods::create_tab},
    {"openNewWindow", &methods::create_tab},
    {"closeTab", &methods::close_tab},
    {"switchTab", &methods::switch_tab},
    {"duplicateTab", &methods::duplicate_tab},
    {"sleepTab", &methods::sleep_tab},
    {"muteTab", &methods::mute_tab},
    {"pinTab", &methods::pin_tab},
    {"moveTab", &methods::move_tab},
    {"reopenClosedTab", &methods::reopen_closed_tab},
    {"navGo", &methods::nav_go, {{0, max_address_bytes}}},
    {"navBack", &methods::nav_back},
    {"navForward", &methods::nav_forward},
    {"reloadTab", &methods::reload_tab},
    {"hardReload", &methods::hard_reload},
    {"navStop", &methods::nav_stop},
    {"reloadTabById", &methods::reload_tab_by_id},
    {"viewSource", &methods::view_source},
    {"setTabGroup", &methods::set_tab_group},
    {"createTabGroup", &methods::create_tab_group, {{1, max_name_bytes}}},
    {"updateTabGroup", &methods::update_tab_group},
    {"toggleTabGroup", &methods::toggle_tab_group},
    {"deleteTabGroup", &methods::delete_tab_group},
    {"listArchivedTabs", &methods::list_archived_tabs},
    {"removeArchivedTab", &methods::remove_archived_tab},
    {"clearArchivedTabs", &methods::clear_archived_tabs},
    {"restoreArchivedTab", &methods::restore_archived_tab},
    {"setSplitTab", &methods::set_split_tab},
    {"clearSplit", &methods::clear_split},
    {"setSplitRatio", &methods::set_split_ratio},
    {"setOverlay", &methods::set_overlay},
    {"setContentBounds", &methods::set_content_bounds},
    {"setContentClip", &methods::set_content_clip},
    {"focusShell", &methods::focus_shell},
    {"createWorkspace", &methods::create_workspace},
    {"openIncognitoWindow", &methods::open_incognito_window},
    {"updateWorkspace", &methods::update_workspace},
    {"deleteWorkspace", &methods::delete_workspace},
    {"switchWorkspace", &methods::switch_workspace},
    {"muteWorkspace", &methods::mute_workspace},
    {"clearWorkspaceData", &methods::clear_workspace_data},
    {"checkProxy", &methods::check_proxy},
    {"updateSettings", &methods::update_settings},
    {"toggleBookmarksBar", &methods::toggle_bookmarks_bar},
    {"addBookmark", &methods::add_bookmark},
    {"updateBookmark", &methods::update_bookmark},
    {"removeBookmark", &methods::remove_bookmark},
    {"listBookmarks", &methods::list_bookmarks},
    {"listHistory", &methods::list_history},
    {"clearHistory", &methods::clear_history},
    {"removeSiteHistory", &methods::remove_site_history, {{1, max_address_bytes}}},
    {"listRecentSites", &methods::list_recent_sites},
    {"listDownloads", &methods::list_downloads},
    {"removeDownload", &methods::remove_download},
    {"openDownload", &methods::open_download},
    {"showDownload", &methods::show_download},
    {"pauseDownload", &methods::pause_download},
    {"resumeDownload", &methods::resume_download},
    {"cancelDownload", &methods::cancel_download},
    {"pathsExist", &methods::paths_exist},
    {"pickDownloadsFolder", &methods::pick_downloads_folder},
    {"getInitial", &methods::get_initial},
    {"findInPage", &methods::find_in_page},
    {"findInPageNext", &methods::find_in_page_next},
    {"findInPagePrev", &methods::find_in_page_prev},
    {"findInPageStop", &methods::find_in_page_stop},
    {"zoomPage", &methods::zoom_page},
    {"getZoom", &methods::get_zoom},
    {"captureTab", &methods::capture_tab},
    {"captureTabById", &methods::capture_tab_by_id},
    {"saveScreenshot", &methods::save_screenshot},
    {"savePage", &methods::save_page},
    {"printPage", &methods::print_page},
    {"toggleDevTools", &methods::toggle_dev_tools},
    {"extractPageContent", &methods::extract_page_content},
    {"openExternal", &methods::open_external, {{0, max_address_bytes}}},
    {"saveBoost", &methods::save_boost},
    {"deleteBoost", &methods::delete_boost},
    {"toggleBoost", &methods::toggle_boost},
    {"listBoosts", &methods::list_boosts},
    {"getShieldStats", &methods::get_shield_stats, {{1, max_address_bytes}}},
    {"getShieldRules", &methods::get_shield_rules, {{1, max_address_bytes}}},
    {"setSiteShieldRules", &methods::set_site_shield_rules, {{{1, max_address_bytes}, {2, max_text_bytes, max_rules_bytes}}}},
    {"resetSiteShield", &methods::reset_site_shield, {{1, max_address_bytes}}},
    {"setShieldDefaults", &methods::set_shield_defaults, {{1, max_text_bytes, max_rules_bytes}}},
    {"setSitePermission", &methods::set_site_permission, {{1, max_address_bytes}}},
    {"forgetSite", &methods::forget_site, {{1, max_address_bytes}}},
    {"clearSiteCookies", &methods::clear_site_cookies},
    {"listCookies", &methods::list_cookies},
    {"deleteCookie", &methods::answer_null},
    {"listExtensions", &methods::list_extensions},
    {"activateExtension", &methods::activate_extension},
    {"openAdblockPopup", &methods::open_adblock_popup},
    {"openAdblockDashboard", &methods::open_adblock_dashboard},
    {"pinExtension", &methods::pin_extension},
    {"setExtensionEnabled", &methods::set_extension_enabled},
    {"reloadExtension", &methods::reload_extension},
    {"unloadExtension", &methods::unload_extension},
    {"loadUnpackedExtension", &methods::load_unpacked_extension},
    {"updateExtensions", &methods::update_extensions},
    {"confirmExtensionInstall", &methods::confirm_extension_install},
    {"scanProfiles", &methods::scan_profiles},
    {"importProfile", &methods::import_profile},
    {"exportBackup", &methods::export_backup},
    {"restoreBackup", &methods::restore_backup},
    {"checkForUpdates", &methods::check_for_updates},
    {"installUpdate", &methods::install_update},
    {"getUpdateState", &methods::get_update_state},
    {"getSyncStatus", &methods::get_sync_status},
    {"syncNow", &methods::answer_null},
    {"syncSignOut", &methods::answer_null},
    {"extractReaderArticle", &methods::answer_null},
};

// Built once from the table: the first entry of a name wins.
const std::unordered_map<std::string_view, const Method*>& by_name() {
    // Built on the first lookup; C++ runs this initialisation once even when several threads
    // arrive together. Afterwards the map is only read.
    static const auto index = [] {
        std::unordered_map<std::string_view, const Method*> names;
        // `m` must be a reference: &m is then the address of the row in `table`, while the address
        // of a copy would dangle after its turn. The keys are views of the table's string literals
        // and need no storage of their own. emplace leaves an existing key alone, so a second row
        // with the same name would still show in method_table but no lookup would reach it.
        for (const Method& m : table) names.emplace(m.name, &m);
        return names;
    }();
    return index;
}

}  // namespace

// A view of the static array and not a copy, so it does not expire, and a pointer from find_method
// points into this same span.
std::span<const Method> method_table() {
    return table;
}

// The name is only read during the call, so its text may go away afterwards. "createTab" finds its
// row, while "createtab" and an empty name give null.
const Method* find_method(std::string_view name) {
    const auto& names = by_name();
    auto found = names.find(name);
    // Each stored pointer is the address of a row and so never null, which leaves null free to
    // mean an unknown name.
    return found == names.end() ? nullptr : found->second;
}

}  // namespace tarnix::bridge
