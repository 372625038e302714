#include <string>
#include <vector>

#include "crx/store_protocol.hpp"
#include "engine_shared/new_window.hpp"
#include "gtk/tab_fixture.hpp"
#include "webview_manager/store_page_script.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

HttpResponse store(const HttpRequest&) { return {"<html><body><button>Add to browser</button></body></html>"}; }

class StoreScript : public TabTest {
protected:
    // A tab on the loopback "store" with the script for `host`; the addresses it asks
    // to open are noted and refused, so that the page stays.
    Webview& open_store(const std::string& name, const std::string& host, const std::string& url) {
        WebviewSpec s = spec(name, url);
        s.init_scripts.push_back({webview_manager::store_page_script(host), true});
        s.navigation_filter = [this, url](std::string_view to) {
            if (to == url || to == "about:blank") return true;
            asked.emplace_back(to);
            return false;
        };
        Webview& view = open(s);
        EXPECT_TRUE(spin_until([&] { return loaded("tab-" + name, url); }));
        return view;
    }
    std::vector<std::string> asked;
};

TEST_F(StoreScript, TheInstallButtonDownloadsThePackageAndTheStoreHearsCancelled) {
    LoopbackServer server(store);
    Webview& view = open_store("store", "127.0.0.1", server.url("/detail"));
    const std::string id(32, 'c');

    EXPECT_EQ(eval(view, "var answer; chrome.webstorePrivate.beginInstallWithManifest3({id: '" + id +
                             "', manifest: '{}'}, function (v) { answer = v; }); answer"),
              "\"user_cancelled\"");
    ASSERT_TRUE(spin_until([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{crx::store_redirect_url(id)});
    EXPECT_TRUE(crx::is_store_download_url(asked.at(0)));

    // Only store ids: nothing is asked for anything else, and the store still hears "cancelled".
    for (const std::string& bad : {std::string(31, 'c'), std::string(32, 'q'), id + "x", std::string("../x")}) {
        EXPECT_EQ(eval(view, "chrome.webstorePrivate.beginInstallWithManifest3({id: '" + bad + "'}).then(function () {}), 1"), "1");
    }
    spin_for(0.5);
    EXPECT_EQ(asked.size(), 1u);

    // The remove request opens the removal address; from a page that is not the Web
    // Store's own, and without the user's press, it is an ordinary new window that the
    // tab's rule is asked about, and no removal.
    EXPECT_EQ(eval(view, "chrome.management.uninstall('" + id + "', {showConfirmDialog: true}), 1"), "1");
    ASSERT_TRUE(spin_until([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.back(), std::string(engine_shared::kExtensionRemovalPrefix) + id);
    spin_for(0.5);
    EXPECT_TRUE(of_kind<page::ExtensionRemove>("tab-store").empty());
}

TEST_F(StoreScript, OtherSitesGetNothingFromIt) {
    LoopbackServer server(store);
    Webview& view = open_store("other", "chromewebstore.google.com", server.url("/detail"));
    EXPECT_EQ(eval(view, "typeof window.chrome === 'undefined' || !window.chrome.webstorePrivate"), "true");
}

}  // namespace
}  // namespace tarnix::test
