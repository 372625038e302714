#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include "placement/placement.hpp"
#include "../app/app_fixture.hpp"

using namespace tarnix;
using platform::WindowPlacement;

TEST(Placement, TheSavedFormFollowsTheShowState) {
    struct Case {
        WindowPlacement window;
        bool maximized;
    };
    const Case cases[] = {
        {{10, 20, 810, 620, false, false, false}, false},
        {{10, 20, 810, 620, true, false, false}, true},
        {{10, 20, 810, 620, false, true, true}, true},   // minimized from the maximized state
        {{10, 20, 810, 620, false, true, false}, false},  // minimized from the normal state
    };
    for (const auto& c : cases) {
        auto saved = placement::placement_of(c.window);
        EXPECT_EQ(saved, (state::Placement{10, 20, 810, 620, c.maximized}));
    }
}

namespace {

struct Window : test::LogCapture {
    std::shared_ptr<platform::headless::HeadlessPlatform> engine = platform::headless::HeadlessPlatform::create();
    ~Window() { engine->end_loop(); }
    template <class F>
    auto on_window(F f) {
        std::promise<decltype(f(*engine->window("main")))> done;
        engine->window_thread().post([&] { done.set_value(f(*engine->window("main"))); });
        return done.get_future().get();
    }
};

}  // namespace

TEST(Placement, RestoreLeavesAnUnreadableWindowAloneAndLogsARefusal) {
    Window w;
    w.engine->fail_next("placement", 1, "no placement");
    w.on_window([](platform::Window& win) {
        placement::restore_window_placement({100, 100, 900, 700, true}, win);
        return 0;
    });
    EXPECT_EQ(w.engine->count("main", "set_placement"), 0u);
    EXPECT_EQ(w.log_text.str(), "");

    w.engine->fail_next("set_placement", 1, "the desktop said no");
    w.on_window([](platform::Window& win) {
        placement::restore_window_placement({100, 100, 900, 700, true}, win);
        return 0;
    });
    EXPECT_NE(w.log_text.str().find("WARN tarnix_browser::placement: the window could not go back to its place: the "
                                    "desktop said no"),
              std::string::npos)
        << w.log_text.str();
}

TEST(Placement, TheTrackerKeepsTheLastReadPlacement) {
    Window w;
    placement::MainWindowTracker tracker;
    EXPECT_EQ(tracker.capture(), std::nullopt) << "nothing read yet";
    w.on_window([&](platform::Window& win) {
        tracker.refresh(win);
        return 0;
    });
    EXPECT_EQ(tracker.capture(), (state::Placement{0, 0, 1280, 820, false}));
    w.on_window([&](platform::Window& win) {
        (void)win.toggle_maximize();
        (void)win.minimize();
        tracker.refresh(win);
        return 0;
    });
    EXPECT_EQ(tracker.capture(), (state::Placement{0, 0, 1280, 820, true}));
    w.engine->fail_next("placement", 1, "gone");
    w.on_window([&](platform::Window& win) {
        tracker.refresh(win);
        return 0;
    });
    EXPECT_EQ(tracker.capture(), std::nullopt);
}

namespace {

void run_refresh(placement::MainWindowTracker& tracker, platform::Platform& engine) {
    asio::io_context io;
    asio::co_spawn(io, tracker.refresh(engine), asio::detached);
    io.run();
}

}  // namespace

// The periodic check reads the window again: a move alone changes no size, so no
// window event would show it before the close.
TEST(Placement, ThePeriodicRefreshSeesAMoveUntilTheCloseBegins) {
    Window w;
    auto tracker = std::make_shared<placement::MainWindowTracker>();
    w.on_window([&](platform::Window& win) {
        tracker->refresh(win);
        (void)win.set_placement({200, 150, 1480, 970, false, false, false});
        return 0;
    });
    EXPECT_EQ(tracker->capture(), (state::Placement{0, 0, 1280, 820, false}));
    run_refresh(*tracker, *w.engine);
    EXPECT_EQ(tracker->capture(), (state::Placement{200, 150, 1480, 970, false}));

    // While the close waits for its save the window thread is not asked.
    tracker->closing();
    w.on_window([&](platform::Window& win) { return win.set_placement({300, 250, 1580, 1070, false, false, false}).has_value(); });
    run_refresh(*tracker, *w.engine);
    EXPECT_EQ(tracker->capture(), (state::Placement{200, 150, 1480, 970, false}));
}
