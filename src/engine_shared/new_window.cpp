/*
 * Turns a window request into at most one page event. The order of the tests decides: extension
 * removal, the tab's navigation rule, the pop-up shield, the popup-page check, then an ordinary
 * tab.
 */
#include "engine_shared/new_window.hpp"

namespace tarnix::engine_shared {

std::optional<platform::PageEventBody> decide_new_window(const NewWindowRequest& request,
                                               const std::function<bool(std::string_view)>& admits,
                                               const std::function<bool(std::string_view)>& popup_shield,
                                               const std::function<bool(std::string_view)>& extension_popup) {
    // Tested before `admits`, so the navigation rule cannot refuse a removal. What follows the
    // prefix is passed on: "…/tarnix-remove/abc" gives "abc".
    if (request.url.starts_with(kExtensionRemovalPrefix) && request.user_gesture &&
        request.opener_url.starts_with(kExtensionStorePrefix))
        return platform::page::ExtensionRemove{request.url.substr(kExtensionRemovalPrefix.size())};
    if (admits && !admits(request.url)) return std::nullopt;
    // A user's own click is never blocked.
    if (!request.user_gesture && (!popup_shield || popup_shield(request.opener_url)))
        return platform::page::PopupBlocked{request.url};
    if (extension_popup && extension_popup(request.url)) return platform::page::OpenExtensionPage{request.url};
    // Without a user gesture the flag is false, even with Ctrl held.
    return platform::page::OpenTab{request.url, request.user_gesture && request.ctrl_only};
}

}  // namespace tarnix::engine_shared
