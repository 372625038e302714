#pragma once
// Extension popups: a small frameless window of its own per popup, owned by the main
// window, placed under the button that opened it, in the workspace's profile and
// the shell's colours, fitted to its page and closed when the user turns away.
// At most one is open: every request closes the others first.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "app/browser_app.hpp"
#include "platform/webview_ops.hpp"
#include "state/window_records.hpp"

namespace tarnix::app {

enum class PopupKind { AdblockPopup = 0, ExtensionPopup = 1, ExtensionPage = 2 };

struct PopupRequest {
    PopupKind kind = PopupKind::ExtensionPopup;
    std::string script;  // the kind's own initialisation script; ignored for ExtensionPage
    std::string url;     // a "chrome-extension" address, already parsed once
    std::optional<state::ContentRect> anchor;  // the button, in the main window's CSS pixels
    std::string label;
    std::string title;
    std::optional<std::string> workspace;  // none: the active one
    double width = 0;
    double height = 0;
};

inline constexpr std::string_view kAdblockPopupLabel = "ublock-popup";
inline constexpr std::string_view kExtensionPopupLabel = "extension-popup";
bool is_extension_popup_label(std::string_view label);

// Seven colours of the popups, light or dark as the `theme` setting says.
using PopupColour = std::array<std::uint8_t, 3>;
using PopupColours = std::array<PopupColour, 7>;
const PopupColours& popup_colours(bool light);
std::string popup_theme_script(const PopupColours& colours);

// Returns once the window exists and has its watcher; the page sizes itself later.
asio::awaitable<Result<void>> open_extension_popup(std::shared_ptr<BrowserApp> app, PopupRequest request);
// An extension's registered popup page that a page asked for, in an ExtensionPage popup.
asio::awaitable<Result<void>> open_extension_popup_for_tab(std::shared_ptr<BrowserApp> app, std::string url,
                                                           std::string workspace_id);
// Closes every extension popup window; whether one of them had exactly `label`.
asio::awaitable<bool> other_extension_popups(std::shared_ptr<BrowserApp> app, std::string label);
// The same on the window thread itself.
bool close_extension_popups_now(platform::Platform& platform, std::string_view label);
// Starts `open_extension_page` on a task of its own and returns at once.
void spawn_open_url_task(std::shared_ptr<BrowserApp> app, asio::any_io_executor executor, std::string workspace_id,
                         std::string url);

// --- size probes ---
// A measurement: a height (AdblockPopup), width and height (ExtensionPopup) or a width (ExtensionPage).
struct PopupMeasurement {
    std::optional<double> width;
    std::optional<double> height;
    friend bool operator==(const PopupMeasurement&, const PopupMeasurement&) = default;
};
std::string_view popup_size_probe(PopupKind kind);
// The probe's JSON answer read by the kind's rule; none for anything unexpected.
std::optional<PopupMeasurement> read_popup_measurement(PopupKind kind, std::string_view answer);
asio::awaitable<std::optional<PopupMeasurement>> measure_popup_size(platform::WebviewHandle view, PopupKind kind);

// What the watcher keeps of its popup, fixed for the popup's life.
struct PopupWatch {
    std::string label;
    PopupKind kind = PopupKind::ExtensionPopup;
    double width = 0;   // as built
    double height = 0;  // as built
    double right = 0;   // R: the popup's right edge
    double min_left = 0;  // X: the main window's client-area left edge
    double top = 0;     // T
};
// Fits the window to its page, shows a hidden one once its size is known, and closes
// it when the user turns away; ends when the window is gone.
asio::awaitable<void> watch_popup_window(std::shared_ptr<platform::Platform> platform, PopupWatch watch);

}  // namespace tarnix::app
