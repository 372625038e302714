#pragma once
// Runs bridge calls to completion on a private io_context, as the page's calls
// run on the worker pool.

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "app/publication/publish.hpp"
#include "bridge/dispatch.hpp"
#include "headless/headless.hpp"
#include "state/settings.hpp"

namespace tarnix::bridge::testing {

template <class T>
T run_to_end(asio::awaitable<T> task) {
    asio::io_context ctx;
    std::optional<T> out;
    std::exception_ptr fault;
    asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T value) {
        fault = e;
        if (!e) out = std::move(value);
    });
    ctx.run();
    if (fault) std::rethrow_exception(fault);
    return std::move(*out);
}

// Records what the desktop is asked to open.
class FakeDesktop : public platform::DesktopLauncher {
public:
    std::expected<void, std::string> open_uri(const std::string& uri) override {
        opened.push_back(uri);
        return {};
    }
    std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
        opened.push_back(path.string());
        return {};
    }
    std::expected<void, std::string> show_item(const std::filesystem::path& path) override {
        opened.push_back(path.string());
        return {};
    }
    std::vector<std::string> opened;
};

// The application as the bridge sees it: a state under its lock, published to
// a headless shell window.
class FakeHost : public BridgeHost {
public:
    FakeHost()
        : publish_{platform::WindowHandle(engine, "main"), std::make_shared<address::PagePolicyLock>(), &autosave,
                   [this] { ++shield_refreshes; }} {
        state_.settings = state::default_settings();
    }

    void focus_shell() override { ++shell_focus_requests; }
    platform::DesktopLauncher& desktop() override { return desktop_; }

    state::AppState snapshot_state() override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void with_state(const std::function<void(state::AppState&)>& change) override {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    void publish_state() override { app::publish_state_snapshot(publish_, snapshot_state()); }

    // The lists answer what the test puts here and note what was asked.
    Result<Json> list_history(const std::optional<std::string>& workspace_id, std::int64_t limit) override {
        asked.push_back("history " + workspace_id.value_or("*") + " " + std::to_string(limit));
        return list_answer("history");
    }
    Result<Json> list_bookmarks(const std::optional<std::string>& workspace_id) override {
        asked.push_back("bookmarks " + workspace_id.value_or("*"));
        return list_answer("bookmarks");
    }
    Result<Json> list_downloads(const std::optional<std::string>& workspace_id) override {
        asked.push_back("downloads " + workspace_id.value_or("*"));
        return list_answer("downloads");
    }
    Result<Json> list_answer(const std::string& list) {
        if (failing_list == list) return std::unexpected(AppError::db("disk I/O error"));
        return Json::array({list});
    }
    std::vector<std::string> asked;
    std::string failing_list;

    // The content reports as received; `content_refusal` is the answer while set.
    Result<void> set_content_bounds(const state::ContentRect& rect) override {
        content_bounds.push_back(rect);
        if (content_refusal) return std::unexpected(*content_refusal);
        return {};
    }
    Result<void> set_content_clip(std::vector<state::ContentRect> holes) override {
        content_clips.push_back(std::move(holes));
        if (content_refusal) return std::unexpected(*content_refusal);
        return {};
    }
    std::vector<state::ContentRect> content_bounds;
    std::vector<std::vector<state::ContentRect>> content_clips;
    std::optional<AppError> content_refusal;

    // The "tb:state" payloads the shell window received so far.
    std::vector<Json> published() {
        engine->sync();
        std::vector<Json> out;
        for (auto& [name, payload] : engine->emitted("main"))
            if (name == "tb:state") out.push_back(payload);
        return out;
    }

    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    util::Notify autosave;
    int shell_focus_requests = 0;
    int shield_refreshes = 0;
    FakeDesktop desktop_;

private:
    std::mutex mutex_;
    state::AppState state_;
    app::PublishTargets publish_;
};

// A state of `workspaces` workspaces with `tabs` tabs each: "ws_1" … with tabs "tab_1_1" ….
inline state::AppState populated_state(int workspaces, int tabs) {
    state::AppState s;
    s.settings = state::default_settings();
    for (int w = 1; w <= workspaces; ++w) {
        state::Workspace ws;
        ws.id = "ws_" + std::to_string(w);
        ws.name = "Workspace " + std::to_string(w);
        ws.partition = "persist:" + ws.id;
        for (int t = 1; t <= tabs; ++t) {
            state::Tab tab;
            tab.id = "tab_" + std::to_string(w) + "_" + std::to_string(t);
            tab.workspace_id = ws.id;
            tab.url = "https://site" + std::to_string(t) + ".example/page";
            tab.title = "Page " + std::to_string(t);
            ws.tabs.push_back(std::move(tab));
        }
        if (!ws.tabs.empty()) ws.active_tab_id = ws.tabs.front().id;
        s.workspaces.push_back(std::move(ws));
    }
    if (!s.workspaces.empty()) s.active_workspace_id = s.workspaces.front().id;
    return s;
}

// One call as the page makes it: the answer's JSON value or error text.
inline BridgeAnswer call(const std::shared_ptr<BridgeHost>& host, std::string method, Args args = {}) {
    return run_to_end(bridge(host, std::move(method), std::move(args)));
}

}  // namespace tarnix::bridge::testing
