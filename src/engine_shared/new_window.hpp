#pragma once
// What becomes of a page's request for a new window (a link with a target,
// `window.open`, a middle click): a tab, a refused pop-up, a removal request from
// the extension store page, or nothing. The engines read the request; this decides.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_event.hpp"

namespace tarnix::engine_shared {

// The extension store's pages, and the address they open to ask for an
// extension's removal. Only the store's own page, on the user's click, may ask;
// from anywhere else the address is an ordinary new window.
inline constexpr std::string_view kExtensionStorePrefix = "https://chromewebstore.google.com/";
inline constexpr std::string_view kExtensionRemovalPrefix = "https://chromewebstore.google.com/tarnix-remove/";

struct NewWindowRequest {
    std::string url;
    bool user_gesture = false;
    // Ctrl held and Shift not, at the moment of the request.
    bool ctrl_only = false;
    std::string opener_url;  // the address of the requesting page
};

// The event to post; none for an address the tab may not open, which is refused
// without a word. `admits` is the tab's navigation rule, `popup_shield` its pop-up
// shield and `extension_popup` the popup-page check (see platform::WebviewSpec); an empty
// rule admits everything, an empty shield is always up, an empty check finds none.
std::optional<platform::PageEventBody> decide_new_window(const NewWindowRequest& request,
                                               const std::function<bool(std::string_view)>& admits,
                                               const std::function<bool(std::string_view)>& popup_shield,
                                               const std::function<bool(std::string_view)>& extension_popup = {});

}  // namespace tarnix::engine_shared
