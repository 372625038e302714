#include "gtk/tab_factory.hpp"

#include <map>

#include "gtk/content_filters.hpp"
#include "gtk/downloads.hpp"
#include "gtk/held_popups.hpp"
#include "gtk/tab_webview.hpp"
#include "gtk/workspace_engine.hpp"
#include "util/try.hpp"

namespace tarnix::platform::gtk {

struct TabFactory::Impl {
    ContentFilters filters;
    TabHost host;
    DownloadRegistry downloads{[](WebKitWebView* v) -> std::optional<DownloadTab> {
        TabWebview* tab = TabWebview::of(v);
        if (!tab) return std::nullopt;
        return DownloadTab{tab->sink(), tab->downloads_folder(), tab->admit_download()};
    }};
    // One engine per profile ("private:" + folder for private ones); a tab holds its
    // engine, so a count above one means live views.
    std::map<std::string, std::shared_ptr<WorkspaceEngine>> engines;
    // Pop-up views hold their engine: they go before the engines.
    HeldPopups popups;

    ~Impl() {
        for (auto& [_, e] : engines) downloads.unwatch(e->session());
    }

    [[nodiscard]] Result<std::shared_ptr<WorkspaceEngine>> engine_for(const WebviewSpec& spec) {
        std::string key = (spec.incognito ? "private:" : "") + spec.data_folder.string();
        auto it = engines.find(key);
        if (it != engines.end() && !it->second->fits(spec)) {
            // Construct-only parameters differ: a new engine, once the old views are gone,
            // so that no data folder ever has two live sessions.
            if (it->second.use_count() > 1) {
                return std::unexpected(AppError::webview("the profile is still in use by open tabs"));
            }
            downloads.unwatch(it->second->session());
            engines.erase(it);
            it = engines.end();
        }
        if (it == engines.end()) {
            std::shared_ptr<WorkspaceEngine> made = WorkspaceEngine::create(spec);
            downloads.watch(made->session());
            it = engines.emplace(key, std::move(made)).first;
        }
        it->second->set_proxy(spec.proxy_url, spec.proxy_login);
        return it->second;
    }
};

TabFactory::TabFactory(GtkWidget* stage, GtkWindow* window, std::function<double()> scale)
    : impl_(std::make_unique<Impl>()) {
    impl_->host = TabHost{stage, window, std::move(scale), &impl_->filters, &impl_->popups};
}

TabFactory::~TabFactory() = default;

Result<std::unique_ptr<Webview>> TabFactory::create(const WebviewSpec& spec) {
    // WebKit would take a relative folder from wherever the process runs.
    if (!spec.incognito && !spec.data_folder.is_absolute()) {
        return std::unexpected(AppError::invalid("a tab's profile needs an absolute data folder"));
    }
    auto engine = TRY(impl_->engine_for(spec));
    if (spec.popup != 0) {
        // One built on an engine the profile no longer uses goes; the tab gets a new view.
        if (auto held = impl_->popups.take(spec.popup); held && held->engine() == engine.get()) {
            TRY(held->adopt(spec));
            return std::unique_ptr<Webview>(std::move(held));
        }
    }
    return std::make_unique<TabWebview>(impl_->host, std::move(engine), spec);
}

void TabFactory::drop_popup(std::uint64_t popup) { (void)impl_->popups.take(popup); }

bool TabFactory::control_download(const std::string& download_id, DownloadAction action) {
    return impl_->downloads.control(download_id, action);
}

}  // namespace tarnix::platform::gtk
