// A tab's shields on this engine: the workspace's content-rule list (the engine
// enforces it; blocked requests never reach this process, so they are not counted)
// and the site scripts registered as the tab moves between sites.
#include <fmt/format.h>

#include "gtk/content_filters.hpp"
#include "gtk/tab_webview.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {

spdlog::logger& shields_log() { return log::get("tarnix_browser::platform"); }

WebKitUserScript* user_script(const std::string& source, bool all_frames, bool at_start, const std::string& host) {
    // The engine keeps a site's ready scripts to its pages by itself; the start
    // script guards itself (frames of the site's pages run it too).
    std::string pattern = "*://" + host + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    return webkit_user_script_new(source.c_str(),
                                  all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  at_start ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                  host.empty() || all_frames ? nullptr : allow, nullptr);
}

}  // namespace

void TabWebview::start_content_rules(const std::string& rules_json, bool hold_loads) {
    if (!host_.filters) return;
    rules_pending_ = rules_pending_ || hold_loads;
    std::weak_ptr<int> alive = alive_;
    host_.filters->get(rules_folder_, rules_json, [this, alive, hold_loads](WebKitUserContentFilter* filter) {
        if (alive.expired()) return;
        webkit_user_content_manager_remove_all_filters(content_.get());
        if (filter) webkit_user_content_manager_add_filter(content_.get(), filter);
        if (!hold_loads) return;
        rules_pending_ = false;
        if (auto url = std::exchange(deferred_url_, std::nullopt)) load(*url);
    });
}

Result<void> TabWebview::set_content_rules(const std::string& rules_json) {
    spec_.content_rules = rules_json;  // its next pop-ups get these
    if (rules_json.empty()) {
        webkit_user_content_manager_remove_all_filters(content_.get());
        return {};
    }
    start_content_rules(rules_json, false);
    return {};
}

Result<void> TabWebview::apply_site_scripts(const std::string& address, bool drop_other_hosts) {
    if (!site_source_) return std::unexpected(AppError::webview("not supported by this engine: site scripts without a source"));
    put_site_scripts(address.empty() ? last_uri_ : address, drop_other_hosts);
    return {};
}

void TabWebview::put_site_scripts(const std::string& address, bool drop_other_hosts) {
    if (!site_source_) return;
    SiteScript script = site_source_(address);
    script.host = engine_shared::address_host(address);
    auto plan = site_registry_.apply(script.host, engine_shared::site_script_hash(script), script.start.empty() && script.ready.empty(),
                                     drop_other_hosts);
    for (const auto& id : plan.remove) {
        auto it = site_scripts_.find(id);
        if (it == site_scripts_.end()) continue;
        for (WebKitUserScript* us : it->second) {
            webkit_user_content_manager_remove_script(content_.get(), us);
            webkit_user_script_unref(us);
        }
        site_scripts_.erase(it);
    }
    if (!plan.add) return;
    std::vector<WebKitUserScript*> made;
    if (!script.start.empty()) made.push_back(user_script(script.start, true, true, script.host));
    // Each ready script on its own: one that does not parse leaves the others running.
    for (const auto& r : script.ready) made.push_back(user_script(r, false, false, script.host));
    for (WebKitUserScript* us : made) webkit_user_content_manager_add_script(content_.get(), us);
    std::string id = fmt::format("site-{}", *plan.add);
    site_registry_.registered(*plan.add, id);
    site_scripts_.emplace(id, std::move(made));
    shields_log().debug("{}: site scripts for {}", label_, script.host);
}

}  // namespace tarnix::platform::gtk
