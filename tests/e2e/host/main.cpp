// tarnix-e2e-host: the real native core behind the shell page for browser tests.
//
// Sets the application up as the program does (app::setup_app: the store, the
// main window, the IPC entry and every other start-up step) on a data folder
// (TARNIX_DATA_DIR, else a temporary one it removes at exit) over the headless
// engine, and serves, on 127.0.0.1 with a port the system picks:
//   POST /__native/invoke   the page's message text, handed to the IPC entry as
//                           from the shell webview "main"; answer: the reply envelope
//   GET  /__native/events   server-sent events, each {"event", "payload": JSON text},
//                           for every event the core emits to the window "main"
//   GET  /__native/shim.js  the message-handler shim, put first in index.html
//   GET  /__native/layout   the content layout the core keeps (content area and
//                           clip holes the page reported) and the window's logical size
//   GET  /...               the built shell page (--dist DIR)
// Every request carries the token made at start (see ServerFiles::token).
// The first line on standard output is the page's address with the token, the second the
// state the core started with, in its text form (tests learn the real ids from
// it); logs go to standard error. Stops on SIGTERM, SIGINT or when standard input closes.
// TARNIX_E2E_DIALOGS, a JSON array, answers the main window's coming file dialogs in
// order: a text chooses that path, null cancels the dialog.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read.hpp>
#include <asio/signal_set.hpp>
#include <spdlog/sinks/stdout_sinks.h>

#include "app/browser_app.hpp"
#include "app/setup.hpp"
#include "http_server.hpp"
#include "desktop/data_protection.hpp"
#include "headless/headless.hpp"
#include "shell_engine.hpp"
#include "state/app_state.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "webview_manager/webview_manager.hpp"

namespace fs = std::filesystem;
using namespace tarnix;

namespace {

struct Options {
    fs::path dist = TARNIX_E2E_SOURCE_DIR "/shell/dist";
    fs::path shim = TARNIX_E2E_SOURCE_DIR "/tests/e2e/shim.js";
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if ((a == "--dist" || a == "--shim") && i + 1 < argc) {
            (a == "--dist" ? o.dist : o.shim) = argv[++i];
        } else {
            std::cerr << "usage: tarnix-e2e-host [--dist DIR] [--shim FILE]\n";
            return std::nullopt;
        }
    }
    return o;
}

std::optional<std::string> read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The data folder: given, or a fresh temporary one that goes at exit.
struct DataDir {
    fs::path path;
    bool owned = false;
    ~DataDir() {
        if (!owned) return;
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) std::cerr << "could not remove " << path << ": " << ec.message() << "\n";
    }
};

bool open_data_dir(DataDir& dir) {
    if (const char* given = std::getenv("TARNIX_DATA_DIR"); given && *given) {
        dir.path = given;
        std::error_code ec;
        fs::create_directories(dir.path, ec);
        if (ec) {
            std::cerr << "the data folder " << dir.path << " cannot be made: " << ec.message() << "\n";
            return false;
        }
        return true;
    }
    std::string pattern = (fs::temp_directory_path() / "tarnix-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return false;
    }
    dir.path = pattern;
    dir.owned = true;
    return true;
}

// The content layout as the core keeps it, with the window it lays out in (null
// while unreadable).
std::string layout_text(const std::shared_ptr<webview_manager::WebviewManager>& webviews, platform::Platform& engine) {
    if (!webviews) return "null";
    auto size = std::make_shared<std::promise<std::optional<platform::LogicalSize>>>();
    auto got = size->get_future();
    bool posted = engine.window_thread().post([&engine, size] {
        platform::Window* w = engine.window("main");
        auto read = w ? w->logical_inner_size() : Result<platform::LogicalSize>(std::unexpected(AppError::not_found("Window")));
        size->set_value(read ? std::optional(*read) : std::nullopt);
    });
    std::optional<platform::LogicalSize> window;
    if (posted && got.wait_for(std::chrono::seconds(5)) == std::future_status::ready) window = got.get();

    auto l = webviews->layout();
    nlohmann::ordered_json clips = nlohmann::ordered_json::array();
    for (const auto& c : l.clip_rects) {
        clips.push_back({{"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}, {"radius", c.radius},
                         {"sliding", c.sliding}});
    }
    nlohmann::ordered_json out = {
        {"window", window ? nlohmann::ordered_json{{"width", window->width}, {"height", window->height}}
                          : nlohmann::ordered_json()},
        {"originX", l.origin_x},
        {"originY", l.origin_y},
        {"insetRight", l.inset_right},
        {"insetBottom", l.inset_bottom},
        {"clipRects", clips},
        {"visibleTabIds", l.visible_tab_ids},
    };
    return out.dump();
}

bool queue_dialog_answers(platform::headless::HeadlessPlatform& engine) {
    const char* given = std::getenv("TARNIX_E2E_DIALOGS");
    if (!given || !*given) return true;
    const auto answers = nlohmann::json::parse(given, nullptr, false);
    if (!answers.is_array()) {
        std::cerr << "TARNIX_E2E_DIALOGS must be a JSON array of paths and nulls\n";
        return false;
    }
    for (const auto& a : answers) {
        if (!a.is_string() && !a.is_null()) {
            std::cerr << "TARNIX_E2E_DIALOGS holds something that is neither a path nor null\n";
            return false;
        }
        engine.queue_dialog_answer("main", a.is_string() ? platform::headless::DialogAnswer::choose(a.get<std::string>())
                                                         : platform::headless::DialogAnswer::dismiss());
    }
    return true;
}

// Standard input is watched only when it can end (a pipe, a socket, a terminal).
bool stdin_can_close() {
    struct stat st{};
    if (::fstat(STDIN_FILENO, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(STDIN_FILENO);
}

void watch_stdin(asio::posix::stream_descriptor& in, std::function<void()> stop) {
    auto buffer = std::make_shared<std::array<char, 256>>();
    in.async_read_some(asio::buffer(*buffer), [&in, buffer, stop](asio::error_code ec, std::size_t) {
        if (ec) {
            stop();
            return;
        }
        watch_stdin(in, stop);
    });
}

int run(const Options& options) {
    auto shim = read_text(options.shim);
    if (!shim) {
        std::cerr << "the shim " << options.shim << " cannot be read\n";
        return 2;
    }
    if (!fs::is_regular_file(options.dist / "index.html")) {
        std::cerr << "no built shell page in " << options.dist << " (npm run build in shell/)\n";
        return 2;
    }
    DataDir data;
    if (!open_data_dir(data)) return 2;

    asio::io_context io;
    const std::string token = e2e::make_token();
    std::shared_ptr<e2e::ShellEngine> engine;
    e2e::HttpServer* publisher = nullptr;
    engine = std::make_shared<e2e::ShellEngine>(platform::headless::HeadlessPlatform::create(
                                                    platform::headless::HeadlessPlatform::MainWindow::Absent),
                                                [&publisher](const std::string& event, std::string payload) {
                                                    publisher->publish(event, std::move(payload));
                                                });
    std::shared_ptr<webview_manager::WebviewManager> webviews;  // once the application is built
    auto http = std::make_unique<e2e::HttpServer>(
        io, e2e::ServerFiles{fs::absolute(options.dist), std::move(*shim), token},
        [engine](std::string message, platform::IpcReply reply) { engine->deliver(std::move(message), std::move(reply)); },
        [&webviews, engine] { return layout_text(webviews, *engine); });
    publisher = http.get();

    // The application is set up as the program sets it up, on the window thread;
    // the shell page's webview, the only caller the IPC entry admits, comes in the
    // same turn, before any posted set-up step can look for it.
    util::Runtime runtime{2, 1};
    std::promise<Result<app::RunningApp>> set_up;
    engine->window_thread().post([&] {
        auto running = app::setup_app({engine, &runtime, data.path, std::make_shared<desktop::TestDataProtection>()});
        if (running) {
            platform::WebviewSpec spec;
            spec.label = platform::kShellWebviewLabel;
            spec.url = "http://127.0.0.1:" + std::to_string(http->port()) + "/?token=" + token;
            if (auto made = engine->window("main")->add_child_webview(spec); !made) {
                set_up.set_value(std::unexpected(made.error()));
                return;
            }
        }
        set_up.set_value(std::move(running));
    });
    auto built = set_up.get_future().get();
    // A start that goes no further leaves nothing running.
    auto abandon = [&] {
        engine->set_ipc_handler({});
        runtime.shutdown();
        engine->inner().end_loop();
    };
    if (!built) {
        std::cerr << "the application cannot be set up: " << built.error().display() << "\n";
        abandon();
        return 1;
    }
    webviews = built->app->webviews();
    // The answers wait on the main window, which the set-up has made.
    if (!queue_dialog_answers(engine->inner())) {
        abandon();
        return 2;
    }

    auto stop = [&] {
        http->stop();
        io.stop();
    };
    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](asio::error_code ec, int) {
        if (!ec) stop();
    });
    std::optional<asio::posix::stream_descriptor> in;
    if (stdin_can_close()) {
        in.emplace(io, ::dup(STDIN_FILENO));
        watch_stdin(*in, stop);
    }

    http->start();
    std::string start_state;
    state::app_state_to_json_text(app::snapshot_state(*built->app), start_state);
    std::cout << "http://127.0.0.1:" << http->port() << "/?token=" << token << "\n" << start_state << std::endl;
    io.run();

    // The native side first, as in the desktop build: no reply may arrive once the
    // loop and the runtime are gone.
    // The engine keeps its IPC handler, which holds the application, which holds the engine.
    engine->set_ipc_handler({});
    runtime.shutdown();
    // Every way out keeps the last change: the autosave may still be pausing.
    const bool saved = app::save_if_unsaved(*built->app).has_value();
    engine->inner().end_loop();
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* filter = std::getenv("TARNIX_LOG");
    log::init(filter && *filter ? filter : log::default_filter, false, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    auto options = parse_options(argc, argv);
    if (!options) return 2;
    return run(*options);
}
