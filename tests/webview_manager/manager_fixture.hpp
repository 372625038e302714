#pragma once
// A manager on the headless engine, with its page-event channel, a scratch profiles
// folder and the log captured.

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include "platform/platform_test_support.hpp"
#include "util/log.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::test {

struct ManagerFixture : ::testing::Test, HeadlessFixture {
    util::BlockingPool blocking{2};
    std::filesystem::path root;
    std::ostringstream log_text;
    std::shared_ptr<webview_manager::WebviewManager> manager;  // set while `events` is made
    util::Receiver<platform::PageEvent> events;

    explicit ManagerFixture(webview_manager::TabServices services = {})
        : events(make_manager(std::move(services))) {}

    ~ManagerFixture() override {
        engine->end_loop();
        log::init("info", false, std::make_shared<spdlog::sinks::null_sink_mt>());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    webview_manager::TabWebviewRequest request(std::string tab, std::string workspace = "ws1",
                                               std::string url = "https://example.test/") {
        webview_manager::TabWebviewRequest r;
        r.tab_id = std::move(tab);
        r.workspace_id = std::move(workspace);
        r.url = std::move(url);
        return r;
    }

    Result<void> create(webview_manager::TabWebviewRequest r) {
        return run([](std::shared_ptr<webview_manager::WebviewManager> m,
                      webview_manager::TabWebviewRequest r) -> asio::awaitable<Result<void>> {
            auto maps = co_await m->lock_maps();
            auto made = co_await m->create_tab_webview(maps, std::move(r));
            co_return made;
        }(manager, std::move(r)));
    }

    std::vector<std::string> log_lines(const std::string& needle) {
        std::vector<std::string> out;
        std::istringstream in(log_text.str());
        for (std::string line; std::getline(in, line);) {
            if (line.find(needle) != std::string::npos) out.push_back(line);
        }
        return out;
    }

    // The operations the engine saw on one webview, in order.
    std::vector<std::string> ops_of(const std::string& label) {
        std::vector<std::string> out;
        for (auto& c : engine->calls_of(label)) {
            out.push_back(c.op == "call_cdp" ? "call_cdp " + c.args["method"].get<std::string>() : c.op);
        }
        return out;
    }

private:
    util::Receiver<platform::PageEvent> make_manager(webview_manager::TabServices services) {
        log::init("info", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
        root = std::filesystem::temp_directory_path() /
               ("tarnix-wm-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        auto [tx, rx] = util::make_channel<platform::PageEvent>();
        manager = webview_manager::create_webview_manager(engine, root / "profiles", tx, blocking, std::move(services));
        manager->set_retry_delay(std::chrono::milliseconds(1));
        return std::move(rx);
    }
};

}  // namespace tarnix::test
