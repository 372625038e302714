#pragma once
// The tabs' content webviews on WebKitGTK: one engine (web context and network
// session) per workspace profile, one view per tab, and the downloads of every
// profile. Window thread only; the main window owns one factory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

class TabFactory {
public:
    // `stage` and `window` outlive the factory; `scale` reads the window's scale factor.
    TabFactory(GtkWidget* stage, GtkWindow* window, std::function<double()> scale);
    ~TabFactory();
    TabFactory(const TabFactory&) = delete;
    TabFactory& operator=(const TabFactory&) = delete;

    // Builds a tab's view on the stage, hidden, at `spec.bounds`, and starts loading
    // `spec.url` when the navigation filter admits it. Closing is destroying it.
    [[nodiscard]] Result<std::unique_ptr<Webview>> create(const WebviewSpec& spec);
    // Lets go of a held pop-up view no tab will take (`WebviewSpec::popup`).
    void drop_popup(std::uint64_t popup);
    // Pauses, resumes or cancels a download of any profile; false when unknown or refused.
    bool control_download(const std::string& download_id, DownloadAction action);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix::platform::gtk
