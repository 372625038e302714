#pragma once
// The script every tab's main frame gets first: on the Web Store's own pages it turns
// the store's install request into the download of the extension's package (which the
// tab's download handler hands to the installer) and its remove request into opening
// the removal address (which the new-window handler catches).

#include <string>
#include <string_view>

namespace tarnix::webview_manager {

// `store_host`: the host the script acts on; other pages get nothing from it.
std::string store_page_script(std::string_view store_host);
// The script for the Web Store's own host.
std::string store_page_script();

}  // namespace tarnix::webview_manager
