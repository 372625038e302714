// Random method names and argument lists through the bridge: every call must
// end with a JSON answer or an error text, never a crash, a hang or a throw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <fuzzer/FuzzedDataProvider.h>

#include "app/publish.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/method_table.hpp"
#include "platform/headless/headless.hpp"
#include "state/settings.hpp"

using namespace tarnix::bridge;

namespace {

// Nothing leaves the process: the desktop only counts what it is asked.
class QuietDesktop : public tarnix::platform::DesktopLauncher {
public:
    std::expected<void, std::string> open_uri(const std::string&) override { return {}; }
    std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> show_item(const std::filesystem::path&) override { return {}; }
};

// A populated state; publications are built and written in full but sent to
// no window, so nothing piles up between runs.
class FuzzHost : public BridgeHost {
public:
    FuzzHost()
        : targets_{tarnix::platform::WindowHandle(engine_, "nowhere"),
                   std::make_shared<tarnix::address::PagePolicyLock>(), nullptr, {}} {
        reset();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        state_ = populated();
    }

    void focus_shell() override {}
    tarnix::platform::DesktopLauncher& desktop() override { return desktop_; }
    tarnix::state::AppState snapshot_state() override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void with_state(const std::function<void(tarnix::state::AppState&)>& change) override {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    void publish_state() override { tarnix::app::publish_state_snapshot(targets_, snapshot_state()); }
    tarnix::Result<Json> list_history(const std::optional<std::string>&, std::int64_t) override {
        return Json::array();
    }
    tarnix::Result<Json> list_bookmarks(const std::optional<std::string>&) override { return Json::array(); }
    tarnix::Result<Json> list_downloads(const std::optional<std::string>&) override { return Json::array(); }
    tarnix::Result<void> set_content_bounds(const tarnix::state::ContentRect&) override { return {}; }
    tarnix::Result<void> set_content_clip(std::vector<tarnix::state::ContentRect>) override { return {}; }

private:
    static tarnix::state::AppState populated() {
        tarnix::state::AppState s;
        s.settings = tarnix::state::default_settings();
        for (int w = 1; w <= 2; ++w) {
            tarnix::state::Workspace ws;
            ws.id = "ws_" + std::to_string(w);
            ws.name = "Workspace";
            for (int t = 1; t <= 2; ++t) {
                tarnix::state::Tab tab;
                tab.id = "tab_" + std::to_string(t);
                tab.workspace_id = ws.id;
                tab.url = "https://a.example/";
                ws.tabs.push_back(tab);
            }
            tarnix::state::TabGroup group;
            group.id = "grp_1";
            group.workspace_id = ws.id;
            ws.groups.push_back(group);
            ws.active_tab_id = "tab_1";
            ws.extra["siteShields"] = nlohmann::json::array({{{"origin", "https://a.example/"}, {"rules", {{"blockScripts", true}}}}});
            s.workspaces.push_back(std::move(ws));
        }
        s.active_workspace_id = "ws_1";
        return s;
    }

    std::shared_ptr<tarnix::platform::headless::HeadlessPlatform> engine_ =
        tarnix::platform::headless::HeadlessPlatform::create();
    tarnix::app::PublishTargets targets_;
    std::mutex mutex_;
    tarnix::state::AppState state_;
    QuietDesktop desktop_;
};

// Ids that a populated state knows, so that handlers get past their look-ups.
const char* const known_texts[] = {"ws_1", "ws_2", "tab_1", "tab_2", "grp_1", "bm_1", "boost_1",
                                   "https://a.example/", "", "allow", "deny", "camera"};

std::string pick_method(FuzzedDataProvider& in) {
    auto table = method_table();
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1:
        return std::string(table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)].name);
    case 2: {  // a near miss of a real name
        std::string name(table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)].name);
        std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, name.size());
        if (at < name.size())
            name[at] = in.ConsumeIntegral<char>();
        else
            name.push_back(in.ConsumeIntegral<char>());
        return name;
    }
    default:
        return in.ConsumeRandomLengthString(32);
    }
}

Json pick_value(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange(0, depth > 2 ? 7 : 9)) {
    case 0: return nullptr;
    case 1: return in.ConsumeBool();
    case 2: return in.ConsumeIntegral<std::int64_t>();
    case 3: return in.ConsumeIntegral<std::uint64_t>();
    case 4: {
        double d = in.ConsumeFloatingPoint<double>();
        if (in.ConsumeBool()) d = std::numeric_limits<double>::quiet_NaN();
        return d;
    }
    case 5:
    case 6: return known_texts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(known_texts) - 1)];
    case 7: return in.ConsumeRandomLengthString(24);
    case 8: {
        Json a = Json::array();
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) a.push_back(pick_value(in, depth + 1));
        return a;
    }
    default: {
        static const char* const keys[] = {"workspaceId", "url", "activate", "collapsed", "name", "x", "y",
                                           "width", "height", "origin", "rules", "id"};
        Json o = Json::object();
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
            o[keys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)]] = pick_value(in, depth + 1);
        return o;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static auto host = std::make_shared<FuzzHost>();
    // Each input starts from the same state; growth across runs would hide in the corpus.
    host->reset();

    std::string method = pick_method(in);
    Args args;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) args.push_back(pick_value(in, 0));

    asio::io_context ctx;
    bool done = false;
    asio::co_spawn(ctx, bridge(host, method, std::move(args)), [&](std::exception_ptr fault, BridgeAnswer answer) {
        if (fault) std::abort();  // nothing may escape the bridge
        if (!answer.ok && !answer.value.is_string()) std::abort();
        // The answer goes to the page as JSON text.
        (void)answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
        done = true;
    });
    ctx.run();
    if (!done) std::abort();  // the call must finish on its own
    return 0;
}
