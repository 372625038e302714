/*
 * Drives the shell event senders against a headless engine and reads back what the main window was
 * sent, or what the log says when a send fails. The fixture owns one engine and a handle to its
 * main window, and the tests that expect delivery sync the engine before they look. The failure
 * tests first point the logger at a local stream, so the warning can be read as text and compared
 * word for word.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "app/shell/shell_events.hpp"
#include "headless/headless.hpp"
#include "util/log.hpp"

using namespace tarnix;

namespace {

struct Shell {
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    platform::WindowHandle main{engine, app::kShellWindow};

    std::vector<std::pair<std::string, nlohmann::json>> received() {
        // Lets the engine work off what was sent; reading earlier could miss an event that is
        // still on its way.
        engine->sync();
        return engine->emitted("main");
    }
};

}  // namespace

TEST(ShellEvents, NoticeArrivesAsTheSameText) {
    Shell shell;
    const std::string text = "He said \"hi\"\nand left\\ \u00e9";
    app::emit_notice(shell.main, text);
    app::emit_shell_event(shell.main, "tb:tab", {{"kind", "sleep"}, {"tabId", "tab_1"}});
    auto got = shell.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "tb:notice");
    EXPECT_EQ(got[0].second, nlohmann::json(text));
    EXPECT_EQ(got[1].first, "tb:tab");
    EXPECT_EQ(got[1].second["kind"], "sleep");
}

TEST(ShellEvents, OnlyTheMainWindowReceives) {
    Shell shell;
    shell.engine->add_window("popup-1", 300, 200, 1);
    app::emit_notice(shell.main, "x");
    shell.engine->sync();
    EXPECT_EQ(shell.engine->emitted("main").size(), 1u);
    EXPECT_TRUE(shell.engine->emitted("popup-1").empty());
}

TEST(ShellEvents, AFailedSendIsOneWarning) {
    std::ostringstream out;
    log::init("warn", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    Shell shell;
    // The loop ends before the send, so the send itself fails and the log can be read straight
    // after it.
    shell.engine->end_loop();
    app::emit_notice(shell.main, "lost");
    auto text = out.str();
    EXPECT_NE(text.find(" WARN tarnix_browser::app: could not send tb:notice to the shell: "
                        "the window's event loop has ended\n"),
              std::string::npos)
        << text;
    // Searches again from one character past the first hit, so a second warning would be found.
    EXPECT_EQ(text.find("could not send", text.find("could not send") + 1), std::string::npos) << "one record";
    log::init("off", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
}

TEST(ShellEvents, AMissingMainWindowIsOneWarning) {
    std::ostringstream out;
    log::init("warn", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    Shell shell;
    platform::WindowHandle gone{shell.engine, "gone"};
    app::emit_shell_event(gone, "tb:tab", {{"kind", "sleep"}});
    // The missing window is reported while the engine handles the send, so the log is read only
    // after a sync.
    shell.engine->sync();
    auto text = out.str();
    EXPECT_NE(text.find(" WARN tarnix_browser::app: could not send tb:tab to the shell: Window not found\n"),
              std::string::npos)
        << text;
    log::init("off", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
}
