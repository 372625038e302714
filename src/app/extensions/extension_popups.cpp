#include "app/extensions/extension_popups.hpp"

#include <algorithm>
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "address/url_acceptance.hpp"
#include "app/extensions/extension_activation.hpp"
#include "app/task_end.hpp"
#include "state/proxy_address.hpp"
#include "url/url.hpp"
#include "util/log.hpp"
#include "util/oneshot.hpp"
#include "util/try.hpp"
#include "webview_manager/webview_params.hpp"

// Note for this file: g++ 12 destroys a lambda or braced aggregate that is a temporary
// of a co_await expression twice, so such arguments are named before the co_await.

namespace tarnix::app {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

spdlog::logger& app_log() { return log::get("tarnix_browser::app"); }

constexpr std::string_view kAdblockHeightProbe =
    "(()=>{const b=document.body;if(!b||!location.pathname.endsWith('popup-fenix.html')||document.readyState!=='complete')"
    "return null;return Math.ceil(b.getBoundingClientRect().height)})()";
constexpr std::string_view kPopupSizeProbe =
    "(()=>{const d=document.documentElement,b=document.body;if(!b||document.readyState!=='complete')return null;"
    "const r=b.getBoundingClientRect(),hr=d.getBoundingClientRect(),cs=getComputedStyle(b);"
    "let w=r.right+parseFloat(cs.marginRight||0);if(hr.width<innerWidth-1)w=Math.max(hr.width,r.right);"
    "const h=Math.max(r.bottom+parseFloat(cs.marginBottom||0),d.scrollHeight>innerHeight+1?d.scrollHeight:0);"
    "return [Math.ceil(w),Math.ceil(h)]})()";
constexpr std::string_view kPopupWidthProbe =
    "(()=>{const d=document.documentElement,b=document.body;if(!b||document.readyState!=='complete')return null;"
    "const w=d.getBoundingClientRect().width;return Math.ceil(Math.max(w,b.getBoundingClientRect().right))})()";

// ExtensionPage popups: the page can neither move nor resize its window.
constexpr std::string_view kPopupWindowShim =
    "(()=>{for(const n of['resizeTo','resizeBy','moveTo','moveBy']){try{window[n]=function(){}}catch(e){}}"
    "try{const w=chrome.windows;const update=w.update.bind(w);w.update=function(...a){"
    "if(a[1]&&typeof a[1]==='object'){const o=Object.assign({},a[1]);delete o.left;delete o.top;delete o.width;"
    "delete o.height;a[1]=o}return update(...a)}}catch(e){}})()";

constexpr std::string_view kExtensionsButtonProbe =
    "(()=>{const e=document.querySelector('[data-extensions-button]');if(!e)return null;"
    "const r=e.getBoundingClientRect();return {x:r.x,y:r.y,width:r.width,height:r.height}})()";

constexpr PopupColours kDark = {{{37, 37, 38}, {45, 45, 45}, {58, 58, 58}, {24, 24, 24}, {212, 212, 212}, {0, 145, 105},
                                 {70, 70, 70}}};
constexpr PopupColours kLight = {{{243, 243, 243}, {255, 255, 255}, {232, 232, 232}, {236, 236, 236}, {30, 30, 30},
                                  {0, 122, 90}, {207, 207, 207}}};

std::string triple(const PopupColour& c) { return fmt::format("{} {} {}", c[0], c[1], c[2]); }
std::string rgb(const PopupColour& c) { return "rgb(" + triple(c) + ")"; }

// Runs `f()` on the window thread and awaits its answer.
template <class T, class F>
asio::awaitable<Result<T>> on_window_thread(const std::shared_ptr<platform::Platform>& platform, F f) {
    auto pair = util::make_oneshot<Result<T>>();
    auto rx = std::move(pair.second);
    bool posted = platform->window_thread().post(
        [f = std::move(f), tx = std::move(pair.first)]() mutable { std::move(tx).send(f()); });
    if (!posted) co_return std::unexpected(AppError(FrameworkError{platform::kLoopGone}));
    auto r = co_await rx.receive();
    if (!r) co_return std::unexpected(AppError(FrameworkError{platform::kLoopGone}));
    co_return std::move(*r);
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

std::optional<double> json_number(const json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

struct Geometry {
    double x = 0, y = 0, w = 0, h = 0;  // the main window's client area
};

}  // namespace

bool is_extension_popup_label(std::string_view label) {
    return label == kAdblockPopupLabel || label.starts_with(kExtensionPopupLabel);
}

const PopupColours& popup_colours(bool light) { return light ? kLight : kDark; }

std::string popup_theme_script(const PopupColours& c) {
    auto decl = [](std::string_view property, const std::string& value) {
        return fmt::format("{}:{} !important;", property, value);
    };
    std::string root = decl("color-scheme", c[0][0] > 128 ? "light" : "dark") + decl("--surface-0-rgb", triple(c[3])) +
                       decl("--surface-1", rgb(c[0])) + decl("--surface-2", rgb(c[1])) +
                       decl("--ink-rgb", triple(c[4])) + decl("--hr-ink", rgb(c[6])) + decl("--border-4", rgb(c[6])) +
                       decl("--popup-toolbar-surface", rgb(c[1])) + decl("--popup-toolbar-surface-hover", rgb(c[2])) +
                       decl("--popup-ruleset-tool-surface", rgb(c[1])) +
                       decl("--popup-ruleset-tool-surface-hover", rgb(c[2])) +
                       decl("--popup-power-ink-rgb", triple(c[5])) + decl("--accent-surface-1", rgb(c[5]));
    std::string css = ":root{" + root + "}html,body{" + decl("background", rgb(c[0])) + "}body{" +
                      decl("font-family", "\"Segoe UI\",system-ui,sans-serif") + "}";
    return "(()=>{const css=" + json(css).dump() +
           ";const add=()=>{const s=document.createElement('style');s.textContent=css;(document.head||document."
           "documentElement).appendChild(s)};if(document.documentElement)add();else document.addEventListener("
           "'readystatechange',add,{once:true})})()";
}

bool close_extension_popups_now(platform::Platform& platform, std::string_view label) {
    bool matched = false;
    for (const std::string& l : platform.window_labels()) {
        if (!is_extension_popup_label(l)) continue;
        matched = matched || (!label.empty() && l == label);
        if (platform::Window* w = platform.window(l)) (void)w->request_close();
    }
    return matched;
}

asio::awaitable<bool> other_extension_popups(std::shared_ptr<BrowserApp> app, std::string label) {
    auto platform = app->platform();
    auto op = on_window_thread<bool>(platform, [platform, label] { return Result<bool>(close_extension_popups_now(*platform, label)); });
    auto matched = co_await std::move(op);
    co_return matched && *matched;
}

void spawn_open_url_task(std::shared_ptr<BrowserApp> app, asio::any_io_executor executor, std::string workspace_id,
                         std::string url) {
    asio::co_spawn(executor, open_extension_page(std::move(app), std::move(url), std::move(workspace_id)),
                   log_task_end("extension page"));
}

asio::awaitable<Result<void>> open_extension_popup(std::shared_ptr<BrowserApp> app, PopupRequest request) {
    const PopupKind kind = request.kind;
    // 1-3.
    state::AppState snapshot = snapshot_state(*app);
    const std::optional<std::string> wanted = request.workspace ? request.workspace : snapshot.active_workspace_id;
    auto ws = wanted ? std::ranges::find_if(snapshot.workspaces, [&](const auto& w) { return w.id == *wanted; })
                     : snapshot.workspaces.end();
    if (ws == snapshot.workspaces.end()) co_return std::unexpected(AppError::not_found("Workspace"));
    auto theme = snapshot.settings.find("theme");
    const bool light = theme != snapshot.settings.end() && theme->is_string() && theme->get<std::string>() == "light";
    const PopupColours& colours = popup_colours(light);
    // 4-5.
    const webview_manager::WebviewParams params = webview_manager::webview_params(*ws);
    std::optional<webview_manager::WebviewProxy> endpoint;
    std::filesystem::path data_folder;
    {
        auto maps = co_await app->webviews()->lock_maps();
        if (auto local = maps->proxies.find(ws->id); local != maps->proxies.end()) {
            // The local proxy lets in only the clients that present its credential.
            endpoint = webview_manager::WebviewProxy{local->second.host, local->second.port, local->second.kind,
                                                     local->second.login};
        } else if (params.proxy) {
            auto upstream = CO_TRY(state::proxy_server_url(*params.proxy));
            endpoint = webview_manager::WebviewProxy{upstream.host, upstream.port, upstream.kind, std::nullopt};
        }
        data_folder = CO_TRY(app->webviews()->profile_folder(ws->id));
    }
    std::optional<std::string> proxy_url;
    if (endpoint) {
        std::string text = fmt::format("{}://{}:{}", webview_manager::proxy_scheme(endpoint->kind), endpoint->host,
                                       endpoint->port);
        auto parsed = url::Url::parse(text);
        if (!parsed) co_return std::unexpected(AppError::invalid("Proxy address: " + std::string(url::message(parsed.error()))));
        proxy_url = parsed->href();
    }
    // 6-7.
    auto platform = app->platform();
    auto main_rect = on_window_thread<platform::Rect>(platform, [platform]() -> Result<platform::Rect> {
        platform::Window* w = platform->window("main");
        if (!w) return std::unexpected(AppError::not_found("Window"));
        return w->inner_rect();
    });
    auto area = co_await std::move(main_rect);
    if (!area) co_return std::unexpected(area.error());
    const double X = area->x, Y = area->y, W = area->width, H = area->height;
    double R = X + W - 8, T = Y + 44;
    if (request.anchor) {
        R = X + request.anchor->x + request.anchor->width;
        T = Y + request.anchor->y + request.anchor->height + 4;
    }
    // 8.
    double height = request.height;
    double max_height = 600;
    if (kind == PopupKind::ExtensionPage) {
        height = std::min(request.height, std::max(300.0, Y + H - 8 - T));
        max_height = height;
    }
    const double min_width = kind == PopupKind::AdblockPopup ? request.width : 25;
    const double max_width = kind == PopupKind::AdblockPopup ? request.width : 800;
    std::string script = kind == PopupKind::ExtensionPage ? std::string(kPopupWindowShim) : request.script;

    // 9-10.
    platform::PopupWindowSpec spec;
    spec.label = request.label;
    spec.title = request.title;
    spec.bounds = {std::max(R - request.width, X), T, request.width, height};
    spec.min_size = {min_width, 25};
    spec.max_size = {max_width, max_height};
    spec.visible = kind != PopupKind::ExtensionPopup;
    spec.background = colours[0];
    spec.border = colours[6];
    spec.webview.label = request.label;
    spec.webview.url = request.url;
    spec.webview.data_folder = data_folder;
    spec.webview.incognito = params.incognito;
    spec.webview.browser_args = webview_manager::content_browser_args(endpoint, params.block_webrtc);
    // An engine without switches reads the field.
    spec.webview.block_webrtc = params.block_webrtc;
    spec.webview.proxy_url = proxy_url;
    spec.webview.proxy_login = webview_manager::proxy_login_of(endpoint);
    spec.webview.init_scripts.push_back({popup_theme_script(colours), true});
    if (!script.empty()) spec.webview.init_scripts.push_back({script, true});
    spec.webview.navigation_filter = [](std::string_view address) {
        auto parsed = url::Url::parse(address);
        return parsed && address::is_known_extension_url(*parsed);
    };
    const bool keep = kind == PopupKind::ExtensionPage;
    auto executor = co_await asio::this_coro::executor;
    spec.on_new_window = [weak = std::weak_ptr<BrowserApp>(app), executor, workspace_id = ws->id,
                          keep](const std::string& address) {
        auto app = weak.lock();
        auto parsed = url::Url::parse(address);
        if (!app || !parsed || !address::is_allowed_url(*parsed)) return;
        if (!keep) close_extension_popups_now(*app->platform(), "");
        spawn_open_url_task(app, executor, workspace_id, address);
    };
    auto build = on_window_thread<bool>(platform, [platform, spec = std::move(spec)]() -> Result<bool> {
        TRY(platform->create_popup_window(spec));
        return true;
    });
    auto built = co_await std::move(build);
    if (!built) {
        if (built.error().kind() == ErrorKind::Framework) co_return std::unexpected(built.error());
        co_return std::unexpected(AppError::webview("The extension's popup could not be opened: " + built.error().display()));
    }
    // 12.
    PopupWatch watch{request.label, kind, request.width, height, R, X, T};
    asio::co_spawn(executor, watch_popup_window(platform, std::move(watch)), asio::detached);
    // 13. A hidden ExtensionPopup gets the focus when its watcher shows it.
    if (kind != PopupKind::ExtensionPopup) {
        platform::WindowHandle(platform, request.label).post([](platform::Window& w) { (void)w.present(); });
    }
    co_return Result<void>{};
}

asio::awaitable<Result<void>> open_extension_popup_for_tab(std::shared_ptr<BrowserApp> app, std::string address,
                                                           std::string workspace_id) {
    static std::atomic<std::uint32_t> counter{0};
    auto parsed = url::Url::parse(address);
    if (!parsed) co_return std::unexpected(AppError::invalid(std::string(url::message(parsed.error()))));
    const std::string id(parsed->has_host() ? parsed->host() : std::string_view());
    address::register_extension_id(id);
    auto close = other_extension_popups(app, "");
    (void)co_await std::move(close);
    const std::string label = fmt::format("{}-{}-out-{}", kExtensionPopupLabel, id, counter.fetch_add(1));
    // The shell's extensions button is the anchor when the page shows one.
    std::optional<state::ContentRect> anchor;
    auto probe = platform::execute_script(platform::WebviewHandle(app->main_window(), "main"),
                                          std::string(kExtensionsButtonProbe));
    if (auto answer = co_await std::move(probe)) {
        auto r = json::parse(*answer, nullptr, false);
        if (r.is_object()) {
            auto x = json_number(r.value("x", json())), y = json_number(r.value("y", json()));
            auto w = json_number(r.value("width", json())), h = json_number(r.value("height", json()));
            if (x && y && w && h) anchor = state::ContentRect{*x, *y, *w, *h};
        }
    }
    PopupRequest request{PopupKind::ExtensionPage, "", parsed->href(), anchor, label, "Extension",
                         std::move(workspace_id), 480, 630};
    auto op = open_extension_popup(std::move(app), std::move(request));
    co_return co_await std::move(op);
}

std::string_view popup_size_probe(PopupKind kind) {
    switch (kind) {
    case PopupKind::AdblockPopup: return kAdblockHeightProbe;
    case PopupKind::ExtensionPopup: return kPopupSizeProbe;
    case PopupKind::ExtensionPage: return kPopupWidthProbe;
    }
    return kPopupSizeProbe;
}

std::optional<PopupMeasurement> read_popup_measurement(PopupKind kind, std::string_view answer) {
    auto value = json::parse(answer, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    switch (kind) {
    case PopupKind::AdblockPopup: {
        auto k = json_number(value);
        if (!k || !(*k > 50)) return std::nullopt;
        return PopupMeasurement{std::nullopt, std::min(*k, 600.0)};
    }
    case PopupKind::ExtensionPopup: {
        if (!value.is_array() || value.size() != 2) return std::nullopt;
        auto w = json_number(value[0]), h = json_number(value[1]);
        if (!w || !h || !(*h > 10)) return std::nullopt;
        return PopupMeasurement{std::min(std::max(*w, 25.0), 800.0), std::min(std::max(*h, 25.0), 600.0)};
    }
    case PopupKind::ExtensionPage: {
        auto w = json_number(value);
        if (!w || !(*w > 100)) return std::nullopt;
        return PopupMeasurement{std::min(*w, 800.0), std::nullopt};
    }
    }
    return std::nullopt;
}

asio::awaitable<std::optional<PopupMeasurement>> measure_popup_size(platform::WebviewHandle view, PopupKind kind) {
    auto run = platform::execute_script(std::move(view), std::string(popup_size_probe(kind)));
    auto answer = co_await std::move(run);
    if (!answer) co_return std::nullopt;
    co_return read_popup_measurement(kind, *answer);
}

asio::awaitable<void> watch_popup_window(std::shared_ptr<platform::Platform> platform, PopupWatch watch) {
    using Clock = std::chrono::steady_clock;
    // ExtensionPopup is sized before it is shown; ExtensionPage keeps its height and
    // hands back to the main window.
    const bool size_first = watch.kind == PopupKind::ExtensionPopup;
    const bool fixed_height = watch.kind == PopupKind::ExtensionPage;
    const platform::WebviewHandle view(platform::WindowHandle(platform, watch.label), watch.label);
    double width = watch.width, height = watch.height;
    bool shown = !size_first, had_foreground = false;
    auto phase_start = Clock::now();
    std::optional<PopupMeasurement> last;

    enum class Presence { Gone, NoView, Here };
    auto close = [&](const char* why) {
        bool posted = platform->window_thread().post([platform, label = watch.label] {
            if (platform::Window* w = platform->window(label)) (void)w->request_close();
        });
        if (!posted) app_log().warn("closing the extension popup ({}) failed: {}", why, platform::kLoopGone);
    };
    for (;;) {
        co_await sleep_for(shown ? 120ms : 40ms);
        auto look = on_window_thread<Presence>(platform, [platform, label = watch.label]() -> Result<Presence> {
            platform::Window* w = platform->window(label);
            if (!w) return Presence::Gone;
            return w->webview(label) ? Presence::Here : Presence::NoView;
        });
        auto presence = co_await std::move(look);
        if (!presence || *presence == Presence::Gone) co_return;
        if (*presence == Presence::NoView) {
            close("no page");
            co_return;
        }
        auto measure = measure_popup_size(view, watch.kind);
        std::optional<PopupMeasurement> m = co_await std::move(measure);
        if (m) {
            const double w = m->width ? *m->width : width;
            const double h = fixed_height || !m->height ? height : *m->height;
            if (w != width || h != height) {
                width = w;
                height = h;
                platform::Rect place{std::max(watch.right - w, watch.min_left), watch.top, w, h};
                platform::WindowHandle(platform, watch.label).post([place](platform::Window& win) {
                    (void)win.set_inner_rect(place);
                });
            }
        }
        if (!shown) {
            const bool settled = m && last && *m == *last;
            if (!m) {
                last.reset();
            } else if (!settled) {
                last = m;
            }
            // Unmeasured, it stays hidden: the next passes measure again.
            if (settled || (m && Clock::now() - phase_start >= 500ms)) {
                platform::WindowHandle(platform, watch.label).post([](platform::Window& win) {
                    (void)win.show();
                    (void)win.present();
                });
                shown = true;
                phase_start = Clock::now();
            }
            continue;
        }
        auto front = on_window_thread<std::optional<std::string>>(
            platform, [platform]() -> Result<std::optional<std::string>> { return platform->foreground_window(); });
        auto foreground = co_await std::move(front);
        if (!foreground) {
            // The popup stays; one failed look is no reason to stop watching it.
            app_log().debug("extension popup {}: the foreground window: {}", watch.label, foreground.error().display());
            continue;
        }
        const bool in_front = *foreground == watch.label;
        if (in_front) {
            had_foreground = true;
            continue;
        }
        if (fixed_height) {
            if (had_foreground && *foreground == std::optional<std::string>("main")) {
                close("the main window is in front");
                co_return;
            }
            continue;
        }
        if (had_foreground || Clock::now() - phase_start > 3s) {
            close("another window is in front");
            co_return;
        }
    }
}

}  // namespace tarnix::app
