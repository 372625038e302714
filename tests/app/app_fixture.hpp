#pragma once
// A real application on the headless engine, with its store in a scratch folder,
// called the way the shell page calls it: an IPC message to the bridge command.

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include "../store/temp_dir.hpp"
#include "app/build_app.hpp"
#include "app/commands/bridge_host.hpp"
#include "bridge/ipc_command.hpp"
#include "headless/headless.hpp"
#include "util/eventually.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

namespace tarnix::test {

// The log goes to `log_text` while the fixture lives. Listed before AppFixture
// among the bases, it also holds what the application logs while it is built.
struct LogCapture {
    std::ostringstream log_text;
    LogCapture() { log::init("info", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text)); }
    ~LogCapture() { log::init("info", false, std::make_shared<spdlog::sinks::null_sink_mt>()); }
};

struct AppFixture {
    tarnix::testing::TempDir dir;
    store::Store store = *store::open_store(dir / "tarnix.db");
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    util::Runtime runtime{2, 1};
    std::shared_ptr<app::BrowserApp> app;

    // `with_ipc`: the page's IPC entry is installed, as at start-up.
    explicit AppFixture(bool with_ipc = true) {
        auto built = app::build_browser_app(
            {engine, nullptr, store, std::make_shared<desktop::TestDataProtection>(), dir / "profiles"}, runtime);
        if (!built) throw std::runtime_error(built.error().display());
        app = built->app;
        if (with_ipc) bridge::install_ipc(*engine, std::make_shared<app::AppBridgeHost>(app), runtime.executor());
    }
    ~AppFixture() {
        // The engine's handler holds the application, which holds the engine: no call
        // comes in while the workers end, and the cycle is broken.
        engine->set_ipc_handler(nullptr);
        runtime.shutdown();
        engine->end_loop();
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    Result<std::string> send(const std::string& webview, const std::string& message) {
        auto reply = engine->send_ipc(webview, message);
        if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return std::unexpected(AppError::invalid("no reply"));
        return reply.get();
    }
    Result<nlohmann::json> call(const std::string& method, nlohmann::json args, const std::string& webview = "main") {
        nlohmann::json message = {{"command", "bridge"}, {"payload", {{"method", method}, {"args", std::move(args)}}}};
        auto reply = send(webview, message.dump());
        if (!reply) return std::unexpected(reply.error());
        return nlohmann::json::parse(*reply);
    }
    // Calls and expects an answer, not an error.
    nlohmann::json ok(const std::string& method, nlohmann::json args) {
        auto answer = call(method, std::move(args));
        EXPECT_TRUE(answer) << method << ": " << answer.error().display();
        return answer ? *answer : nlohmann::json();
    }
    // Calls and expects an error; its text.
    std::string error(const std::string& method, nlohmann::json args) {
        auto answer = call(method, std::move(args));
        EXPECT_FALSE(answer) << method;
        return answer ? std::string() : answer.error().display();
    }

    // The payloads of the named events sent to the shell page so far.
    std::vector<nlohmann::json> events(const std::string& name) {
        engine->sync();
        std::vector<nlohmann::json> out;
        for (auto& [event, payload] : engine->emitted("main"))
            if (event == name) out.push_back(payload);
        return out;
    }
    std::vector<nlohmann::json> states() { return events("tb:state"); }

    // Waits for a posted or timed change, within a limit.
    template <class Pred>
    bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return test::eventually(
            [&] {
                engine->sync();
                return pred();
            },
            limit);
    }
};

// Two workspaces whose tabs have webviews: the first one's tab (at
// "https://first.test/") shown, then a second workspace created, and shown,
// with its home tab (the home page "https://home.test/").
struct TwoWorkspaces : AppFixture {
    std::string first, first_tab, second, second_tab;

    TwoWorkspaces() {
        {
            auto s = app::lock_state(*app);
            s->settings["homePage"] = "https://home.test/";
            first = s->workspaces.at(0).id;
            first_tab = s->workspaces.at(0).tabs.at(0).id;
            s->workspaces[0].tabs[0].url = "https://first.test/";
        }
        EXPECT_TRUE(ok("switchTab", {first, first_tab}).is_null());
        second = ok("createWorkspace", {nlohmann::json::object()}).get<std::string>();
        second_tab = app::snapshot_state(*app).workspaces.back().tabs.at(0).id;
        EXPECT_TRUE(eventually([&] { return engine->view("tab-" + first_tab) && engine->view("tab-" + second_tab); }));
    }
};

}  // namespace tarnix::test
