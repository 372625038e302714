/*
 * Holds one script, as a string constant, that replaces functions of `chrome.tabs` and
 * `chrome.windows` for an extension. A query for the current tab that finds only the popup's own
 * page is repeated for the window named by whoever answers on the `tarnix-popup-window` channel.
 * Windows of type popup are reported as normal, and a window creation that yields no result is
 * followed up by watching for its tab. The replacements take a callback or return a promise.
 * Without `tabs.query`, `runtime` or a default popup in the manifest, the script changes nothing.
 */
#include "crx/popup_shim.hpp"

namespace tarnix::crx {

// `query`, `update` and `create` are bound before being replaced, so the replacements do not call
// themselves. URLs are compared without query and fragment: popup.html?x=1 equals popup.html. If
// no window number arrives within 300 ms, the matching tab with the greatest `lastAccessed` that
// is not the popup wins, so 9 beats 5; failing that, the popup's own tab is returned. `update`
// drops position and size. `create` must record the existing tab ids first, or the new tab could
// not be told apart; it then looks up to 100 times, 50 ms apart, and ends with undefined.
const std::string_view popup_shim = R"JS((function () {
  try {
    var c = typeof chrome !== "undefined" ? chrome : null;
    if (!c || !c.tabs || typeof c.tabs.query !== "function" || !c.runtime) return;
    var m = c.runtime.getManifest ? c.runtime.getManifest() : null;
    var act = m && ((m.action && m.action.default_popup) || (m.browser_action && m.browser_action.default_popup));
    if (typeof act !== "string" || !act) return;
    var cut = function (u) {
      u = String(u || "");
      var i = u.search(/[#?]/);
      return i < 0 ? u : u.slice(0, i);
    };
    var popupUrl = cut(c.runtime.getURL(act.replace(/^\/+/, "")));
    var isPopup = function (t) { return !!t && cut(t.url || t.pendingUrl) === popupUrl; };
    var answer = function (p, cb) {
      if (typeof cb !== "function") return p;
      p.then(function (v) { cb(v); }, function () { cb(undefined); });
    };

    var query = c.tabs.query.bind(c.tabs);
    var q = function (info) { return Promise.resolve(query(info)); };
    var askWindow = function () {
      return new Promise(function (resolve) {
        var ch, done = false;
        var finish = function (v) {
          if (done) return;
          done = true;
          try { ch.close(); } catch (e) {}
          resolve(v);
        };
        try {
          ch = new BroadcastChannel("tarnix-popup-window");
          ch.onmessage = function (ev) {
            var d = ev && ev.data;
            if (d && typeof d.window === "number") finish(d.window);
          };
          ch.postMessage("which");
        } catch (e) { finish(null); return; }
        setTimeout(function () { finish(null); }, 300);
      });
    };
    var smartQuery = async function (info) {
      info = Object.assign({}, info || {});
      delete info.windowType;
      var found = await q(info);
      var asksCurrent = info.active === true && (info.currentWindow || info.lastFocusedWindow);
      if (!asksCurrent || !found || !found.length || !found.every(isPopup)) return found;
      var win = await askWindow();
      var rest = Object.assign({}, info);
      delete rest.currentWindow;
      delete rest.lastFocusedWindow;
      delete rest.windowId;
      if (win !== null) {
        rest.windowId = win;
        var again = await q(rest);
        return again && again.length ? again : [found[0]];
      }
      var all = (await q(rest)) || [];
      var best = null;
      all.forEach(function (t) {
        if (!isPopup(t) && (!best || (t.lastAccessed || 0) > (best.lastAccessed || 0))) best = t;
      });
      return best ? [best] : [found[0]];
    };
    c.tabs.query = function (info, cb) {
      var p = smartQuery(info);
      if (typeof cb === "function") {
        p.then(function (v) { cb(v); }, function () { cb([]); });
        return;
      }
      return p;
    };

    var w = c.windows;
    if (!w) return;
    var normal = function (win) {
      if (win && win.type === "popup") win.type = "normal";
      return win;
    };
    var dropTypes = function (a) {
      if (a && typeof a === "object" && !Array.isArray(a)) {
        a = Object.assign({}, a);
        delete a.windowTypes;
      }
      return a;
    };
    ["get", "getAll", "getCurrent", "getLastFocused"].forEach(function (name) {
      var orig = w[name];
      if (typeof orig !== "function") return;
      orig = orig.bind(w);
      w[name] = function () {
        var args = Array.prototype.slice.call(arguments);
        var cb = typeof args[args.length - 1] === "function" ? args.pop() : null;
        args = args.map(dropTypes);
        var p = Promise.resolve(orig.apply(null, args)).then(function (v) {
          return Array.isArray(v) ? v.map(normal) : normal(v);
        });
        return answer(p, cb);
      };
    });
    if (typeof w.update === "function") {
      var update = w.update.bind(w);
      w.update = function (id, info, cb) {
        info = Object.assign({}, info || {});
        delete info.left; delete info.top; delete info.width; delete info.height;
        return answer(Promise.resolve(update(id, info)), cb);
      };
    }
    if (typeof w.create === "function") {
      var create = w.create.bind(w);
      var root = c.runtime.getURL("");
      var wanted = function (data) {
        var u = data && data.url;
        if (Array.isArray(u)) u = u[0];
        if (typeof u !== "string") return null;
        try { return cut(new URL(u, root).href); } catch (e) { return cut(u); }
      };
      w.create = function (data, cb) {
        if (typeof data === "function") { cb = data; data = undefined; }
        var p = (async function () {
          var before = {};
          ((await q({})) || []).forEach(function (t) { before[t.id] = true; });
          var made = await Promise.resolve(create(data));
          if (made) return made;
          var url = wanted(data);
          for (var i = 0; i < 100; i++) {
            await new Promise(function (r) { setTimeout(r, 50); });
            var tabs = (await q({})) || [];
            for (var k = 0; k < tabs.length; k++) {
              var t = tabs[k];
              if (before[t.id]) continue;
              if (url === null || cut(t.url || t.pendingUrl) === url)
                return Promise.resolve(w.get(t.windowId, { populate: true }));
            }
          }
          return undefined;
        })();
        return answer(p, cb);
      };
    }
  } catch (e) {}
})();
)JS";

}  // namespace tarnix::crx
