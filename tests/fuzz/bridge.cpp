// Random messages through the IPC entry's JSON text to a real application:
// every message must end with a JSON answer or a short error text, never a
// crash, a hang or a throw.

#include <chrono>
#include <cstddef>
#include <future>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "../store/temp_dir.hpp"
#include "app/build_app.hpp"
#include "app/commands/bridge_host.hpp"
#include "bridge/ipc_command.hpp"
#include "bridge/method_table.hpp"
#include "headless/headless.hpp"
#include "state/json_reader.hpp"
#include "util/runtime.hpp"

using namespace tarnix::bridge;

namespace {

// A real application on the headless engine with its store in a scratch
// folder, called through the IPC entry's JSON text as the shell page calls it.
// It is built again now and then, so that what earlier inputs added does not pile up.
struct RealApp {
    tarnix::testing::TempDir dir;
    tarnix::store::Store store = *tarnix::store::open_store(dir / "tarnix.db");
    std::shared_ptr<tarnix::platform::headless::HeadlessPlatform> engine =
        tarnix::platform::headless::HeadlessPlatform::create();
    tarnix::util::Runtime runtime{2, 1};
    std::shared_ptr<tarnix::app::BrowserApp> app;
    std::vector<std::string> ids;  // workspace, tab and group ids the state knows

    RealApp() {
        auto built = tarnix::app::build_browser_app({engine, nullptr, store,
                                                     std::make_shared<tarnix::desktop::TestDataProtection>(),
                                                     dir / "profiles"},
                                                    runtime);
        if (!built) std::abort();
        app = built->app;
        tarnix::bridge::install_ipc(*engine, std::make_shared<tarnix::app::AppBridgeHost>(app), runtime.executor());
        // A second tab and a group, so that tab and group commands find what they look for.
        send(R"({"command":"bridge","payload":{"method":"createTab","args":[{"url":"https://a.example/"}]}})");
        auto s = tarnix::app::snapshot_state(*app);
        for (const auto& ws : s.workspaces) {
            ids.push_back(ws.id);
            for (const auto& tab : ws.tabs) ids.push_back(tab.id);
            for (const auto& group : ws.groups) ids.push_back(group.id);
        }
    }
    ~RealApp() {
        engine->set_ipc_handler(nullptr);
        runtime.shutdown();
        engine->end_loop();
    }

    // Every message gets one answer: a JSON text or an error. A file dialog that a
    // method opens waits for its user, as on the desktop; this user cancels it.
    void send(std::string message) {
        auto reply = engine->send_ipc("main", std::move(message));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > deadline) std::abort();
            if (engine->open_dialogs("main") > 0) engine->answer_dialog("main", std::nullopt);
        }
        auto answer = reply.get();
        if (answer) {
            if (!tarnix::state::parse_json_text(*answer)) std::abort();
        } else if (answer.error().display().size() > 4096) {
            std::abort();  // echoed input is cut
        }
    }
};

// Ids that a populated state knows, so that handlers get past their look-ups.
const char* const known_texts[] = {"bm_1", "boost_1", "https://a.example/", "", "allow", "deny", "camera", "x"};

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

const std::vector<std::string>* known_ids = nullptr;
constexpr const char* deep_marker = "@@deep@@";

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
        if (!known_ids->empty())
            return (*known_ids)[in.ConsumeIntegralInRange<std::size_t>(0, known_ids->size() - 1)];
        [[fallthrough]];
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
    static std::unique_ptr<RealApp> real;
    static unsigned runs = 0;
    if (!real || ++runs % 256 == 0) {
        real.reset();  // the old one lets go of its data folder first
        real = std::make_unique<RealApp>();
    }
    known_ids = &real->ids;
    FuzzedDataProvider in(data, size);

    std::string message;
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:  // the bytes as they came
        message = in.ConsumeRemainingBytesAsString();
        break;
    default: {
        Args args;
        for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) args.push_back(pick_value(in, 0));
        // Now and then one argument nested far deeper than anything may be.
        // (Counted down, so that an input that ran out of bytes gets the deepest.)
        const std::size_t deep =
            in.ConsumeIntegralInRange(0, 3) == 0 ? 100'000 - in.ConsumeIntegralInRange<std::size_t>(0, 99'940) : 0;
        if (deep) args.push_back(deep_marker);
        Json envelope = {{"command", in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeRandomLengthString(8) : "bridge"},
                         {"payload", {{"method", pick_method(in)}, {"args", std::move(args)}}}};
        message = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (deep) {
            const std::string quoted = std::string("\"") + deep_marker + "\"";
            message.replace(message.find(quoted), quoted.size(), std::string(deep, '[') + std::string(deep, ']'));
        }
        // Damage at the end: garbage or a NUL.
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: message += in.ConsumeRandomLengthString(8); break;
        case 1: message += '\0'; break;
        default: break;
        }
    }
    }
    real->send(std::move(message));
    return 0;
}
