/*
 * Runs proxy checks and direct egress look-ups and writes their outcome into the browser state. A
 * refresh lists the workspaces, takes the proxied ones one after another through their proxies and
 * gives the rest one shared direct answer. The state lock is taken in short scopes around the
 * network work and not held across a co_await, so the state may change in between; ids and copies
 * are carried over, not pointers into it. Each stored outcome is followed by a publication.
 */
#include "app/background/egress_refresh.hpp"

#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>

#include "app/publication/state_publication.hpp"
#include "app/task_end.hpp"
#include "state/name_rules.hpp"
#include "state/proxy_address.hpp"
#include "state/state_ops.hpp"
#include "webview_manager/webview_params.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

const char* kind_name(state::ProxyKind kind) { return webview_manager::proxy_scheme(kind); }

// A missing key becomes JSON null; a present value keeps its type unchecked.
json value_or_null(const json& answer, const char* key) {
    auto it = answer.find(key);
    return it == answer.end() ? json() : *it;
}

std::string text_or_empty(const json& answer, const char* key) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// A look-up's timezone is used only when it would pass as a typed one.
json checked_timezone(const json& answer) {
    auto it = answer.find("timezone");
    if (it == answer.end() || !it->is_string() || !state::is_timezone_name(it->get_ref<const std::string&>()))
        return json();
    return *it;
}

json failed(std::string message) { return json{{"ok", false}, {"message", std::move(message)}, {"timezone", nullptr}}; }

json check_answer(const state::UpstreamProxy& endpoint, const Result<json>& looked) {
    if (!looked) return failed("Proxy check failed: " + looked.error().display());
    const json& a = *looked;
    auto query = a.find("query");
    // An answer without a textual "query" still counts as a success and shows "?" as the address.
    std::string message = "Connected through " + (query != a.end() && query->is_string() ? query->get<std::string>() : "?");
    std::string place;
    for (const char* key : {"city", "country"}) {
        std::string part = text_or_empty(a, key);
        if (part.empty()) continue;
        // The separator needs something before it: "Oslo" and "Norway" give "Oslo, Norway", a
        // country alone gives "Norway".
        place += (place.empty() ? "" : ", ") + part;
    }
    if (!place.empty()) message += " (" + place + ")";
    return json{{"ok", true},
                {"message", message},
                {"timezone", checked_timezone(a)},
                {"proxyChain", fmt::format("{}://{}:{}", kind_name(endpoint.kind), endpoint.host, endpoint.port)},
                {"egressIp", value_or_null(a, "query")},
                {"egressCity", value_or_null(a, "city")},
                {"egressCountry", value_or_null(a, "country")},
                {"egressRegion", value_or_null(a, "regionName")},
                {"egressCountryCode", value_or_null(a, "countryCode")},
                {"isp", value_or_null(a, "isp")}};
}

// `service` is a reference held across the suspension, so the caller must keep it alive until the
// result is in. A missing service is an error result like a failed look-up, not an exception.
asio::awaitable<Result<json>> look_up(const std::optional<proxy::LookupService>& service,
                                      std::optional<state::UpstreamProxy> endpoint, proxy::ProbeOptions options) {
    if (!service) co_return std::unexpected(AppError::network("no egress look-up service is configured"));
    co_return co_await proxy::lookup_egress(std::move(endpoint), *service, options);
}

struct Listed {
    std::string id;
    bool proxied = false;
};

// Copies what the refresh needs, so that the lock is released before any network work. An id that
// matches no workspace gives an empty list.
std::vector<Listed> list_workspaces(BrowserApp& app, const std::optional<std::string>& only) {
    std::vector<Listed> out;
    auto state = lock_state(app);
    for (const auto& ws : state->workspaces) {
        if (only && ws.id != *only) continue;
        out.push_back({ws.id, state::has_usable_proxy_host(ws)});
    }
    return out;
}

asio::awaitable<void> refresh_listed(BrowserApp& app, std::vector<Listed> listed) {
    // The optional says whether the look-up was made, the Result inside how it went. A failure is
    // kept too, so three workspaces without a proxy cost one look-up even when it fails.
    std::optional<Result<json>> direct;
    for (const auto& w : listed) {
        if (w.proxied) {
            co_await apply_egress_answer(app, w.id);
            continue;
        }
        if (!direct) {
            // Named first: g++ 12 destroys braced temporaries of a co_await expression twice.
            proxy::ProbeOptions options;
            std::optional<state::UpstreamProxy> no_proxy;
            direct = co_await look_up(app.egress().service(), std::move(no_proxy), options);
        }
        std::optional<json> answer;
        if (*direct) {
            // A copy, because its timezone is overwritten below while `direct` serves the later
            // workspaces as well.
            answer = **direct;
            (*answer)["timezone"] = checked_timezone(*answer);
        }
        {
            auto state = lock_state(app);
            // A failed look-up is handed on as a null pointer, so the state learns of it too.
            state::apply_egress_lookup_in_state(*state, w.id, answer ? &*answer : nullptr);
        }
        publish_state(app);
    }
}

}  // namespace

// Taking `service` and `config` by value puts them into the coroutine frame, where they outlast
// the caller's own. A configuration without a usable address is answered with ok false before
// anything is sent.
asio::awaitable<json> check_proxy(std::optional<proxy::LookupService> service, state::ProxyConfig config,
                                  proxy::ProbeOptions options) {
    auto endpoint = state::proxy_server_url(config);
    if (!endpoint) co_return failed(endpoint.error().display());
    std::optional<state::UpstreamProxy> through = std::move(*endpoint);
    // `through` is passed as a copy, since check_answer still needs its kind, host and port for
    // "proxyChain".
    auto looked = co_await look_up(service, through, options);
    co_return check_answer(*through, looked);
}

asio::awaitable<void> apply_egress_answer(BrowserApp& app, std::string workspace_id) {
    std::optional<state::ProxyConfig> proxy;
    {
        auto state = lock_state(app);
        const state::Workspace* ws = state::find_workspace(*state, workspace_id);
        if (ws && state::has_usable_proxy_host(*ws)) proxy = ws->proxy;
    }
    // A workspace that is gone or has no usable proxy ends here, with nothing marked, checked or
    // published.
    if (!proxy) co_return;
    // Lives to the end of the coroutine, so the workspace still counts as being checked while its
    // webviews are closed. It may add to a mark set by start_refresh_egress; marks are counted, so
    // neither ends the other.
    EgressChecks::Mark mark(app.egress(), workspace_id);
    json answer = co_await check_proxy(app.egress().service(), *proxy);
    const bool ok = answer["ok"] == true;
    std::optional<std::string> timezone;
    if (answer["timezone"].is_string()) timezone = answer["timezone"].get<std::string>();
    bool changed = false;
    {
        auto state = lock_state(app);
        // The workspace may have been edited or removed during the check. It is therefore named by
        // id again, and the host and port that were really checked go along with the answer.
        changed = state::apply_proxy_check_in_state(*state, workspace_id, proxy->host, proxy->port, ok, timezone, answer,
                                                    webview_manager::webview_params);
    }
    publish_state(app);
    // The publication comes before this return, so the new status goes out even when the webviews
    // can stay.
    if (!changed) co_return;
    // The closing is awaited before the sync is notified, so that the sync finds the old webviews
    // gone.
    co_await app.webviews()->close_workspace_webviews(workspace_id);
    app.webview_sync_signal().notify();
}

asio::awaitable<void> refresh_egress(BrowserApp& app, std::optional<std::string> workspace_id) {
    co_await refresh_listed(app, list_workspaces(app, workspace_id));
}

void start_refresh_egress(const std::shared_ptr<BrowserApp>& app, std::optional<std::string> workspace_id,
                          const asio::any_io_executor& executor) {
    if (!app->egress().service()) return;
    auto listed = list_workspaces(*app, workspace_id);
    // Marked now, so that a showing right after this call leaves the check to this task.
    auto marks = std::make_shared<std::vector<std::unique_ptr<EgressChecks::Mark>>>();
    for (const auto& w : listed) {
        if (w.proxied) marks->push_back(std::make_unique<EgressChecks::Mark>(app->egress(), w.id));
    }
    // The lambda captures nothing on purpose: its parameters move into the coroutine frame,
    // whereas captures would die with the closure when this function returns. The shared_ptr keeps
    // the application alive until the task ends.
    auto task = [](std::shared_ptr<BrowserApp> app, std::vector<Listed> listed,
                   std::shared_ptr<std::vector<std::unique_ptr<EgressChecks::Mark>>> marks) -> asio::awaitable<void> {
        co_await refresh_listed(*app, std::move(listed));
        // The marks last for the whole batch, so a workspace still waiting for its turn counts as
        // being checked. If the refresh throws, they go with the coroutine frame instead.
        marks->clear();
    };
    asio::co_spawn(executor, task(app, std::move(listed), std::move(marks)), log_task_end("egress refresh"));
}

}  // namespace tarnix::app
