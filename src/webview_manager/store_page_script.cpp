/*
 * Builds the JavaScript that puts its own functions in the place of the store page's private
 * install and removal calls. The C++ side fills in the host and the two addresses as JavaScript
 * literals; the script then acts only on that host and on ids of 32 letters from a to p. Both
 * functions answer through the callback and a promise, so either style of caller is served.
 */
#include "webview_manager/store_page_script.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "crx/store_protocol.hpp"
#include "engine_shared/new_window.hpp"

namespace tarnix::webview_manager {

namespace {

constexpr std::string_view kIdMark = "@@ID@@";

// A JSON string is also a JavaScript string literal with its quotes and escapes, so the value
// cannot break out of its place in the script.
std::string js_text(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

// The store's page host, as the removal address names it.
std::string_view removal_host() {
    std::string_view p = engine_shared::kExtensionRemovalPrefix;
    p.remove_prefix(std::string_view("https://").size());
    return p.substr(0, p.find('/'));
}

}  // namespace

std::string store_page_script(std::string_view store_host) {
    // The id is known only in the page, so the address is made with a mark and split around it:
    // "a@@ID@@b" gives "a" and "b", and the script joins them with the real id. This needs the
    // mark to come through the address builder unchanged.
    const std::string redirect = crx::store_redirect_url(kIdMark);
    const std::size_t at = redirect.find(kIdMark);
    const std::string before = redirect.substr(0, at);
    const std::string after = redirect.substr(at + kIdMark.size());
    // The store asks through the browser's private store and management objects; the
    // answer to an install is always "cancelled": the browser's own dialog decides.
    return fmt::format(
        R"JS((function () {{
  if (location.hostname !== {host}) return;
  var ids = /^[a-p]{{32}}$/;
  function answer(callback, value) {{
    if (typeof callback === 'function') {{ try {{ callback(value); }} catch (e) {{}} }}
    return Promise.resolve(value);
  }}
  function install(details, callback) {{
    var id = details && typeof details.id === 'string' ? details.id : '';
    if (ids.test(id)) {{
      var link = document.createElement('a');
      link.href = {before} + id + {after};
      link.style.display = 'none';
      (document.body || document.documentElement).appendChild(link);
      link.click();
      link.remove();
    }}
    return answer(callback, 'user_cancelled');
  }}
  function uninstall(id, options, callback) {{
    if (typeof options === 'function') callback = options;
    if (typeof id === 'string' && ids.test(id)) window.open({removal} + id);
    return answer(callback, undefined);
  }}
  var chrome = window.chrome = window.chrome || {{}};
  var store = chrome.webstorePrivate = chrome.webstorePrivate || {{}};
  store.beginInstallWithManifest3 = install;
  store.install = function (id, callback) {{ return install({{ id: id }}, callback); }};
  var management = chrome.management = chrome.management || {{}};
  management.uninstall = uninstall;
}})();)JS",
        fmt::arg("host", js_text(store_host)), fmt::arg("before", js_text(before)), fmt::arg("after", js_text(after)),
        fmt::arg("removal", js_text(engine_shared::kExtensionRemovalPrefix)));
}

std::string store_page_script() { return store_page_script(removal_host()); }

}  // namespace tarnix::webview_manager
