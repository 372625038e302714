#pragma once
// The bridge's method handlers, one per method (a few shared). Each reads its
// arguments in the order the table gives and awaits the command behind it.

#include "bridge/call.hpp"

namespace tarnix::bridge::methods {

// Tabs and navigation.
Task create_tab(Call);
Task close_tab(Call);
Task switch_tab(Call);
Task duplicate_tab(Call);
Task sleep_tab(Call);
Task mute_tab(Call);
Task pin_tab(Call);
Task move_tab(Call);
Task reopen_closed_tab(Call);
Task nav_go(Call);
Task nav_back(Call);
Task nav_forward(Call);
Task reload_tab(Call);
Task hard_reload(Call);
Task nav_stop(Call);
Task reload_tab_by_id(Call);
Task view_source(Call);

// Groups, archived tabs, split view and overlay.
Task set_tab_group(Call);
Task create_tab_group(Call);
Task update_tab_group(Call);
Task toggle_tab_group(Call);
Task delete_tab_group(Call);
Task list_archived_tabs(Call);
Task remove_archived_tab(Call);
Task clear_archived_tabs(Call);
Task restore_archived_tab(Call);
Task set_split_tab(Call);
Task clear_split(Call);
Task set_split_ratio(Call);
Task set_overlay(Call);

// Content area.
Task set_content_bounds(Call);
Task set_content_clip(Call);
Task focus_shell(Call);

// Workspaces and proxy.
Task create_workspace(Call);
Task open_incognito_window(Call);
Task update_workspace(Call);
Task delete_workspace(Call);
Task switch_workspace(Call);
Task mute_workspace(Call);
Task clear_workspace_data(Call);
Task check_proxy(Call);

// Settings.
Task update_settings(Call);
Task toggle_bookmarks_bar(Call);

// Bookmarks, history and downloads.
Task add_bookmark(Call);
Task update_bookmark(Call);
Task remove_bookmark(Call);
Task list_bookmarks(Call);
Task list_history(Call);
Task clear_history(Call);
Task remove_site_history(Call);
Task list_recent_sites(Call);
Task list_downloads(Call);
Task remove_download(Call);
Task open_download(Call);
Task show_download(Call);
Task pause_download(Call);
Task resume_download(Call);
Task cancel_download(Call);
Task paths_exist(Call);
Task pick_downloads_folder(Call);
Task get_initial(Call);

// Page tools.
Task find_in_page(Call);
Task find_in_page_next(Call);
Task find_in_page_prev(Call);
Task find_in_page_stop(Call);
Task zoom_page(Call);
Task get_zoom(Call);
Task capture_tab(Call);
Task capture_tab_by_id(Call);
Task save_screenshot(Call);
Task save_page(Call);
Task print_page(Call);
Task toggle_dev_tools(Call);
Task extract_page_content(Call);
Task open_external(Call);

// Boosts and shields.
Task save_boost(Call);
Task delete_boost(Call);
Task toggle_boost(Call);
Task list_boosts(Call);
Task get_shield_stats(Call);
Task get_shield_rules(Call);
Task set_site_shield_rules(Call);
Task reset_site_shield(Call);
Task set_shield_defaults(Call);
Task set_site_permission(Call);
Task forget_site(Call);
Task clear_site_cookies(Call);
Task list_cookies(Call);

// Extensions.
Task list_extensions(Call);
Task activate_extension(Call);
Task open_adblock_popup(Call);
Task open_adblock_dashboard(Call);
Task pin_extension(Call);
Task set_extension_enabled(Call);
Task reload_extension(Call);
Task unload_extension(Call);
Task load_unpacked_extension(Call);
Task update_extensions(Call);
Task confirm_extension_install(Call);

// Import, backup, updates and sync.
Task scan_profiles(Call);
Task import_profile(Call);
Task export_backup(Call);
Task restore_backup(Call);
Task check_for_updates(Call);
Task install_update(Call);
Task get_update_state(Call);
Task get_sync_status(Call);
// syncNow, syncSignOut, extractReaderArticle and deleteCookie: null, reading nothing.
Task answer_null(Call);

}  // namespace tarnix::bridge::methods
