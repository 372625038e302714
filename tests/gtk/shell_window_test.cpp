// The main window: creation, its operations and events, placement and file dialogs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell_support.hpp"

namespace tarnix::platform::gtk {
namespace {

using testing::evaluate;
using testing::loaded;
using testing::page_table;
using testing::spin_until;
using testing::test_window_spec;

// The shell page is solid red with no margin, so wherever nothing covers it a drawn pixel reads
// 0xff0000, and a tab that had loaded it would report rgb(255, 0, 0) as its body background.
const char* kPage = "<!doctype html><body style='margin:0;background:#f00'>";

// The platform is held here by shared pointer, while `window` is a plain pointer obtained from it
// by label. The event handler captures `this`, so a Fixture has to stay where it was built and
// must not be copied or moved while the window can still send events.
struct Fixture {
    std::shared_ptr<GtkPlatform> platform = *GtkPlatform::create(page_table({{"/index.html", kPage}}));
    MainWindow* window = nullptr;
    std::vector<WindowEventKind> events;

    // The handler goes in after creation, so `events` holds nothing that was sent while the window
    // was being built.
    explicit Fixture(WindowSpec spec = test_window_spec()) {
        // EXPECT is used because the ASSERT macros return from the enclosing function, which a
        // constructor does not allow.
        EXPECT_TRUE(platform->create_window(spec).has_value());
        window = platform->main_window("main");
        window->set_event_handler([this](const WindowEvent& e) { events.push_back(e.kind); });
    }
    // Turns the loop until GTK has mapped the window. Tests call it after show(), because sizes,
    // positions and drawings mean little before then.
    bool shown() { return spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }); }
};

TEST(MainWindow, IsBuiltHiddenUndecoratedAtItsSizeAndRefusesASecondOfItsLabel) {
    Fixture f;
    GtkWindow* w = f.window->gtk_window();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w)));
    EXPECT_FALSE(gtk_window_get_decorated(w));
    auto size = f.window->logical_inner_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->height, 480);
    // The default spec carries the label "main" again, which is enough to have the second window
    // refused.
    EXPECT_FALSE(f.platform->create_window(test_window_spec()).has_value());
    ASSERT_TRUE(f.window->show().has_value());
    ASSERT_TRUE(f.shown());
    // An error reads as 0 here and so fails the comparison instead of being dereferenced.
    EXPECT_EQ(f.window->scale_factor().value_or(0), 1.0);
    EXPECT_TRUE(spin_until([&] { return loaded(f.window->shell_view()); }));
}

TEST(MainWindow, ACloseRequestIsHeardWhileTheWindowStandsThenItGoesAndTheLoopEnds) {
    Fixture f;
    ASSERT_TRUE(f.window->show());
    ASSERT_TRUE(f.shown());
    bool open_when_heard = false;
    // This replaces the fixture's handler. If both ran, the close would be recorded twice and the
    // comparison with a single CloseRequested below would fail.
    f.window->set_event_handler([&](const WindowEvent& e) {
        f.events.push_back(e.kind);
        // is_maximized() serves as a probe: queries on a closed window answer an error, so a value
        // here proves that the window still stood while its handler ran.
        if (e.kind == WindowEventKind::CloseRequested) open_when_heard = f.window->is_maximized().has_value();
    });
    // An open dialog goes with the window and never answers.
    auto answered = std::make_shared<bool>(false);
    auto dropped = std::make_shared<int>(0);
    // Counts its own destruction. The dialog callback captures a shared pointer to it, so the
    // count tells whether the callback was destroyed, which a callback that is simply not called
    // could not show.
    struct Drop {
        explicit Drop(std::shared_ptr<int> c) : count(std::move(c)) {}
        std::shared_ptr<int> count;
        ~Drop() { ++*count; }
    };
    auto token = std::make_shared<Drop>(dropped);
    ASSERT_TRUE(f.window
                    ->show_open_file_dialog({"Open", {{"JSON", {"json"}}}, "", {}},
                                            [answered, token](Result<DialogChoice>) { *answered = true; })
                    .has_value());
    // From here the callback holds the last reference. With the local one kept, the count would
    // still be 0 when it is checked after the close.
    token.reset();
    EXPECT_EQ(f.window->open_dialogs(), 1u);

    MainWindow* window = f.window;
    ASSERT_TRUE(window->request_close().has_value());
    ASSERT_TRUE(spin_until([&] { return window->closed(); }));
    EXPECT_EQ(f.events, std::vector<WindowEventKind>{WindowEventKind::CloseRequested});
    EXPECT_TRUE(open_when_heard);
    EXPECT_TRUE(window->closed());
    // Closing also takes the label out of the platform's lookup.
    EXPECT_EQ(f.platform->window("main"), nullptr);
    EXPECT_FALSE(*answered);
    EXPECT_EQ(*dropped, 1);
    // The loop was told to end: run() returns at once and later posts are refused.
    f.platform->run();
    EXPECT_FALSE(f.platform->window_thread().post([] {}));
    // What a closed window is asked answers an error.
    EXPECT_FALSE(window->minimize().has_value());
    EXPECT_FALSE(window->placement().has_value());
}

std::string text(const WindowPlacement& p) {
    return fmt::format("{},{} {},{} maximized {}", p.left, p.top, p.right, p.bottom, p.maximized);
}

TEST(MainWindow, PlacementPutsTheRectangleOnlyWhenItLiesOnAMonitorAndReadsItBack) {
    // The rectangles are left, top, right, bottom. A refused one leaves the 640 x 480 window
    // centred on the 1280 x 800 monitor: left (1280 - 640) / 2 = 320, top (800 - 480) / 2 = 160,
    // hence right 960 and bottom 640. The third case is empty because left and right are both 100.
    struct Case {
        WindowPlacement wanted;
        WindowPlacement read;
    };
    // Xvfb has one 1280 x 800 monitor and no window manager, so a window stays where it is put.
    std::vector<Case> cases = {
        {{100, 80, 700, 530, false}, {100, 80, 700, 530, false}},
        {{5000, 5000, 5600, 5450, false}, {320, 160, 960, 640, false}},  // centred at its own size
        {{100, 80, 100, 530, false}, {320, 160, 960, 640, false}},        // empty
    };
    for (const Case& c : cases) {
        // Each case needs a new window, since the placement is set before the first show.
        Fixture f;
        ASSERT_TRUE(f.window->set_placement(c.wanted).has_value());
        ASSERT_TRUE(f.window->show());
        ASSERT_TRUE(f.shown());
        // The position may settle some turns after mapping, so left and top are polled first. The
        // full rectangle and the maximized flag are compared once, afterwards.
        ASSERT_TRUE(spin_until([&] {
            auto p = f.window->placement();
            return p && p->left == c.read.left && p->top == c.read.top;
        }, std::chrono::seconds(5))) << text(*f.window->placement());
        EXPECT_EQ(*f.window->placement(), c.read) << text(*f.window->placement());
    }
}

TEST(MainWindow, AResizeOfTheShownWindowIsHeardAsResized) {
    Fixture f;
    ASSERT_TRUE(f.window->show());
    ASSERT_TRUE(f.shown());
    // The first size must have settled before the events are cleared; otherwise a resize that
    // belongs to showing the window could pass for the one asked for below.
    ASSERT_TRUE(spin_until([&] { return f.window->logical_inner_size().value_or(LogicalSize{}).width == 640; }));
    f.events.clear();
    // With the left and top edges at 0, right and bottom equal the size: 800 x 600.
    ASSERT_TRUE(f.window->set_placement({0, 0, 800, 600, false}).has_value());
    ASSERT_TRUE(spin_until([&] { return !f.events.empty(); }));
    EXPECT_EQ(f.events.front(), WindowEventKind::Resized);
    auto size = f.window->logical_inner_size();
    EXPECT_EQ(size->width, 800);
    EXPECT_EQ(size->height, 600);
}

TEST(MainWindow, TheWindowThreadRunsPostsInOrderOnALaterTurnAndDropsThemAtTheEnd) {
    Fixture f;
    std::vector<int> ran;
    auto& thread = f.platform->window_thread();
    EXPECT_TRUE(thread.on_window_thread());
    ASSERT_TRUE(thread.post([&] {
        ran.push_back(1);
        // Posted while the first task runs, when task 2 is already queued, so it lands behind it
        // and the order becomes 1, 2, 3.
        thread.post([&] { ran.push_back(3); });  // after everything queued before it
    }));
    ASSERT_TRUE(thread.post([&] { ran.push_back(2); }));
    // Although the caller is on the window thread, post() must not run the task in place.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(spin_until([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // The queued task holds the second reference. A count of 1 after run() shows that the task was
    // destroyed together with its captures, and the unchanged size of `ran` shows that it was not
    // run first.
    auto kept = std::make_shared<int>(0);
    ASSERT_TRUE(thread.post([&ran, kept] { ran.push_back(4); }));
    f.platform->quit();
    f.platform->run();  // ends the loop before the queued task runs
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(ran.size(), 3u);
}


TEST(MainWindow, ATabsViewShowsInsideItsRectangleAndTheShellShowsThroughItsHole) {
    Fixture f;
    ASSERT_TRUE(f.window->show());
    ASSERT_TRUE(f.shown());
    ASSERT_TRUE(spin_until([&] { return loaded(f.window->shell_view()); }));
    WebviewSpec spec;
    spec.label = "tab-1";
    // The colour's # is written %23, because a bare # would start the URL's fragment and cut the
    // style off.
    spec.url = "data:text/html,<body style='margin:0;background:%2300f'>";
    spec.incognito = true;
    auto view = f.window->add_child_webview(spec);
    ASSERT_TRUE(view.has_value()) << view.error().display();
    EXPECT_FALSE(f.window->add_child_webview(spec).has_value());  // the label is taken
    // The tab covers x 100 to 400 and y 80 to 280. The hole is given relative to the tab, so in
    // the window it spans x 150 to 210 and y 120 to 170.
    ASSERT_TRUE((*view)->place({100, 80, 300, 200, {{50, 40, 60, 50, 0}}}).has_value());
    ASSERT_TRUE((*view)->set_visible(true).has_value());
    const std::uint32_t red = 0xff0000, blue = 0x0000ff;
    testing::Picture picture;
    // The page paints some time after the view is made visible, so the window is drawn again until
    // a point inside the tab turns blue.
    ASSERT_TRUE(spin_until([&] {
        picture = testing::draw(f.window->gtk_window());
        return !picture.pixels.empty() && picture.at(120, 100) == blue;
    }));
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    // (390, 270) lies just inside the tab's far corner at (400, 280) and (405, 285) just outside
    // it; (175, 145) falls in the hole, where the red shell must show.
    for (Probe p : {Probe{20, 20, red}, Probe{120, 100, blue}, Probe{390, 270, blue}, Probe{175, 145, red},
                    Probe{405, 285, red}, Probe{600, 400, red}}) {
        EXPECT_EQ(picture.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    ASSERT_TRUE(f.window->close_webview("tab-1").has_value());
    EXPECT_EQ(f.window->webview("tab-1"), nullptr);
    EXPECT_TRUE(spin_until([&] {
        picture = testing::draw(f.window->gtk_window());
        return !picture.pixels.empty() && picture.at(120, 100) == red;
    }));
}


// A tab is an ordinary web page beside the shell: it gets no bridge handler, and the
// program's own scheme, served to the shell alone, does not load in it.
TEST(MainWindow, AContentTabHasNoBridgeHandlerAndCannotLoadTheAppScheme) {
    Fixture f;
    ASSERT_TRUE(f.window->show());
    ASSERT_TRUE(f.shown());
    ASSERT_TRUE(spin_until([&] { return loaded(f.window->shell_view()); }));
    // Shows that the handler exists under this name in the shell, without which its absence in the
    // tab would prove nothing.
    ASSERT_EQ(evaluate(f.window->shell_view(), "typeof window.webkit.messageHandlers.tarnix"), "object");
    WebviewSpec spec;
    spec.label = "tab-1";
    spec.url = "data:text/html,<title>tab</title>";
    spec.incognito = true;
    auto view = f.window->add_child_webview(spec);
    ASSERT_TRUE(view.has_value()) << view.error().display();
    // Runs a script in the tab and turns the loop until its result arrives. A script that did not
    // start, timed out or failed gives "no answer". Results come back as JSON, so a string keeps
    // its quotes: the title tab reads "\"tab\"".
    auto in_tab = [&](const std::string& script) {
        std::optional<Result<std::string>> answer;
        auto started = (*view)->execute_script(script, [&](Result<std::string> r) { answer = std::move(r); });
        if (!started || !spin_until([&] { return answer.has_value(); }) || !*answer) return std::string("no answer");
        return **answer;
    };
    ASSERT_TRUE(spin_until([&] { return in_tab("document.title") == "\"tab\""; }));
    // The chained && stops at the first missing object, so the script yields undefined instead of
    // throwing.
    EXPECT_EQ(in_tab("typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnix)"),
              "\"undefined\"");

    // navigate() succeeding says merely that the request was taken; whether the page loaded is
    // judged from the document found afterwards.
    ASSERT_TRUE((*view)->navigate("tarnix-app://shell/index.html").has_value());
    // Time passes on purpose: the shell's page, local and small, would be there by then.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waiting is done by turning the loop, since a plain sleep would also hold up the load that
    // must be given its chance.
    spin_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_NE(in_tab("location.protocol"), "\"tarnix-app:\"");
    // Red is the shell page's background, so this looks for its content whatever the address says.
    EXPECT_NE(in_tab("String(document.body && document.body.style.background)"), "\"rgb(255, 0, 0)\"");
}

TEST(MainWindow, TheShellViewIsItsWebviewMainWhichTakesTheKeyboardBack) {
    Fixture f;
    ASSERT_TRUE(f.window->show());
    ASSERT_TRUE(f.shown());
    Webview* shell = f.window->webview("main");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->label(), "main");
    // Focus is cleared first, so that the check below can succeed just through focus().
    gtk_window_set_focus(f.window->gtk_window(), nullptr);
    ASSERT_TRUE(shell->focus().has_value());
    EXPECT_EQ(gtk_window_get_focus(f.window->gtk_window()), GTK_WIDGET(f.window->shell_view()));
    // The shell's view lives as long as its window and cannot be closed as a tab can.
    EXPECT_FALSE(f.window->close_webview("main").has_value());
    auto refused = shell->navigate("https://example.org/");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "not supported by this engine: navigate");
    // The view trims its own menu, so installing the shell's rule succeeds (no false warning at start).
    EXPECT_TRUE(shell->install_context_menu([](const ContextMenuTarget&, ContextMenu&) {}).has_value());
}

TEST(MainWindow, ExtensionsAndTheirPopupsAreNotSupported) {
    Fixture f;
    EXPECT_FALSE(f.platform->runs_extensions());
    PopupWindowSpec spec;
    spec.label = "extension-popup-x";
    auto popup = f.platform->create_popup_window(spec);
    ASSERT_FALSE(popup.has_value());
    EXPECT_EQ(popup.error().display(), "not supported by this engine: create_popup_window");
    // The refused popup must not leave a window behind under its label.
    EXPECT_EQ(f.platform->window("extension-popup-x"), nullptr);
    auto place = f.window->set_inner_rect(Rect{0, 0, 10, 10});
    ASSERT_FALSE(place.has_value());
    EXPECT_EQ(place.error().display(), "not supported by this engine: set_inner_rect");
}

}  // namespace
}  // namespace tarnix::platform::gtk
