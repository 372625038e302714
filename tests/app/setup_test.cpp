/*
 * Starts the whole application on a headless engine and checks what start-up, window events and
 * closing do to the data folder, the database and the window. Startup holds one such run: a test
 * may first prepare files or database rows in the temporary folder, then calls setup, which runs
 * the hook on the window thread and keeps the running application for the later steps. Rows have
 * to be written before setup, because the running application locks the data folder. The last test
 * exercises the shell view's context menu filter, first alone and then installed on a view.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "app/setup.hpp"
#include "app/shell/shell_setup.hpp"
#include "app_fixture.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "util/eventually.hpp"

using namespace tarnix;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::headless::HeadlessPlatform;

namespace {

// The engine as it is before the setup hook: no window yet.
struct Startup : test::LogCapture {
    // Declared first and therefore destroyed last, after the application that keeps its database
    // in this folder.
    tarnix::testing::TempDir dir;
    std::shared_ptr<HeadlessPlatform> engine = HeadlessPlatform::create(HeadlessPlatform::MainWindow::Absent);
    util::Runtime runtime{2, 1};
    // Empty until a setup succeeds. As the last member it is destroyed first, once the
    // destructor's body has stopped the runtime and the loop.
    std::optional<app::RunningApp> running;

    // The order matters: the handler is taken off first so that no further page call enters, then
    // the runtime stops, and the window loop ends last because work on the runtime may still need
    // it.
    ~Startup() {
        engine->set_ipc_handler(nullptr);
        runtime.shutdown();
        engine->end_loop();
    }

    // Runs the hook on the window thread, as the framework does.
    Result<void> setup(std::optional<std::filesystem::path> data_dir) {
        // Carries the result back from the window thread. The posted function can capture locals
        // by reference because this thread waits for it before they go out of scope.
        std::promise<Result<app::RunningApp>> done;
        engine->window_thread().post([&] {
            done.set_value(app::setup_app({engine, &runtime, data_dir, std::make_shared<desktop::TestDataProtection>()}));
        });
        auto result = done.get_future().get();
        // A failed start hands its error to the test and leaves running empty.
        if (!result) return std::unexpected(result.error());
        running.emplace(std::move(*result));
        return {};
    }
    Result<void> setup() { return setup(dir.path()); }

    // Runs f on the window thread and waits for its value, so it must not be called from that
    // thread, which would then wait for itself. f has to return something, as its result is stored
    // in the promise.
    template <class F>
    auto on_window(F f) {
        std::promise<decltype(f())> done;
        engine->window_thread().post([&] { done.set_value(f()); });
        return done.get_future().get();
    }
    platform::WindowPlacement window_placement() {
        return on_window([&] { return *engine->window("main")->placement(); });
    }
    std::vector<std::string> ops(const std::string& target) {
        engine->sync();
        std::vector<std::string> out;
        for (auto& call : engine->calls_of(target)) out.push_back(call.op);
        return out;
    }
    // The value goes into the statement as raw SQL, so callers bring their own quotes and can also
    // pass a blob. Call it before setup; the store opened here is closed again on return.
    void save_placement_text(const std::string& sql_value) {
        auto store = store::open_store(dir / "tarnix.db");
        ASSERT_TRUE(store);
        auto c = store->connection();
        ASSERT_TRUE(c && (*c)->exec("INSERT OR REPLACE INTO kv(key, value) VALUES ('window', " + sql_value + ")"));
    }
    // Read through the running application's store: it holds the data folder's lock.
    std::optional<std::string> stored(const std::string& key) {
        // A failed read and a missing key both come back as no value.
        auto value = store::get_kv(running->app->store(), key);
        return value ? *value : std::nullopt;
    }
    // Syncs with the engine before each try, so the condition sees the window work done up to
    // then.
    template <class Pred>
    bool eventually(Pred pred) {
        return test::eventually([&] {
            engine->sync();
            return pred();
        });
    }
    Result<std::string> ipc(const std::string& message) {
        // A reply that never comes turns into an error after ten seconds and does not hang the
        // test.
        auto reply = engine->send_ipc("main", message);
        if (reply.wait_for(10s) != std::future_status::ready) return std::unexpected(AppError::invalid("no reply"));
        return reply.get();
    }
};

}  // namespace

// Another user who can pass the home folder must reach nothing of the data folder:
// a new one is the user's alone, and an older, looser one is tightened at start.
TEST(Setup, TheDataFolderAndWhatItHoldsAreTheUsersAlone) {
    namespace fs = std::filesystem;
    // Links are not followed, and the mask keeps the special bits too, so a comparison with
    // owner_all means exactly 0700.
    const auto mode = [](const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; };
    // With this mask new folders would normally get 0755 and new files 0644, so the tighter modes
    // below have to come from the application. The mask belongs to the whole process, hence the
    // reset at the end.
    const auto old_umask = ::umask(022);
    Startup fresh;
    auto data = fresh.dir / "new";
    ASSERT_TRUE(fresh.setup(data)) << fresh.log_text.str();
    EXPECT_EQ(mode(data), fs::perms::owner_all);
    // SQLite's write-ahead log and shared-memory files lie beside the database while it is open,
    // and they need the same protection as the database itself.
    for (const char* name : {"tarnix.db", "tarnix.db-wal", "tarnix.db-shm"}) {
        EXPECT_EQ(mode(data / name), fs::perms::owner_read | fs::perms::owner_write) << name;
    }

    Startup older;
    const auto cookies = older.dir / "profiles" / "ws" / "data" / "cookies.sqlite";
    // Under the mask set above, the folders in between are created readable by others as well.
    fs::create_directories(cookies.parent_path());
    std::ofstream(cookies) << "x";
    fs::permissions(cookies, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    // Opens the top folder to 0755, so the start has to tighten it as well as the folders and the
    // file below it.
    fs::permissions(older.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(older.setup()) << older.log_text.str();
    // Each level down to the file is checked, since tightening only the top folder would leave the
    // old modes underneath.
    for (const auto& folder : {older.dir.path(), older.dir / "profiles", older.dir / "profiles" / "ws",
                               cookies.parent_path()}) {
        EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
    }
    EXPECT_EQ(mode(cookies), fs::perms::owner_read | fs::perms::owner_write);
    ::umask(old_umask);
}

TEST(Setup, BuildsTheBrowserInItsOrder) {
    Startup s;
    auto data = s.dir / "a" / "b" / "c";  // several missing levels
    ASSERT_TRUE(s.setup(data)) << s.log_text.str();
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "tarnix.db"));

    // The window's creation must be the first call recorded for it. Its arguments are compared as
    // a whole, so an additional or missing one fails the test too.
    auto created = s.engine->calls_of("main").at(0);
    EXPECT_EQ(created.op, "create_window");
    EXPECT_EQ(created.args, (json{{"title", "Tarnix Browser"},
                                  {"page", "index.html"},
                                  {"innerSize", {1280, 820}},
                                  {"minInnerSize", {720, 480}},
                                  {"decorations", false},
                                  {"darkTheme", true},
                                  {"webviewDataFolder", (data / "shell").string()}}));
    // First start: nothing to restore; the window is shown, then its place is read
    // for the saves.
    EXPECT_EQ(s.ops("main"), (std::vector<std::string>{"create_window", "show", "placement"}));
    EXPECT_TRUE(s.engine->window_flags("main").visible);
    EXPECT_EQ(s.running->app->profiles_root(), data / "profiles");
    EXPECT_EQ(s.running->data_dir, data);

    // The page's calls reach the application.
    auto initial = s.ipc(R"({"command":"bridge","payload":{"method":"getInitial","args":[]}})");
    ASSERT_TRUE(initial) << initial.error().display();
    // An empty database still yields one workspace.
    EXPECT_EQ(json::parse(*initial)["state"]["workspaces"].size(), 1u);
    // The listener is registered: a resize reads the placement again.
    ASSERT_TRUE(s.engine->fire_window_event("main", platform::WindowEventKind::Resized));
    EXPECT_EQ(s.ops("main").back(), "placement");
    // No warning at all: that no ad-block extension is bundled beside the test program is only a note
    // (said once per process, so an earlier test may have said it).
    EXPECT_EQ(s.log_text.str().find("WARN"), std::string::npos) << s.log_text.str();
}

// The restored active tab starts loading while the shell page does, but stays
// hidden until the page reports the content area it draws around.
TEST(Setup, TheRestoredActiveTabLoadsHiddenUntilTheFirstContentReport) {
    Startup s;
    {
        // The inner block closes this store before setup opens the same database.
        auto store = store::open_store(s.dir / "tarnix.db");
        ASSERT_TRUE(store);
        auto c = store->connection();
        // Only the settings are written; the workspace and tab used below are what the start makes
        // of them.
        ASSERT_TRUE(c && store::put_kv(**c, "settings", R"({"homePage":"https://a.example/","firstLaunchSeen":true})"));
    }
    ASSERT_TRUE(s.setup()) << s.log_text.str();
    const auto state = app::snapshot_state(*s.running->app);
    const std::string label = "tab-" + *state.workspaces.at(0).active_tab_id;

    ASSERT_TRUE(s.eventually([&] { return s.engine->view(label).has_value(); })) << "built before any report";
    // Time passes on purpose: nothing may show the view before a report.
    std::this_thread::sleep_for(50ms);
    s.engine->sync();
    EXPECT_FALSE(s.engine->view(label)->visible);
    // Hidden but already added, and only once. The same count after the report shows that the view
    // was revealed and not built a second time.
    EXPECT_EQ(s.engine->count("main", "add_child_webview"), 1u);

    auto reported = s.ipc(R"({"command":"bridge","payload":{"method":"setContentBounds",)"
                          R"("args":[{"x":56,"y":44,"width":1000,"height":700}]}})");
    ASSERT_TRUE(reported) << reported.error().display();
    EXPECT_TRUE(s.eventually([&] { return s.engine->view(label)->visible; }));
    // The reported x, y, width and height reach the view unchanged.
    EXPECT_EQ(s.engine->view(label)->placement, (platform::ContentPlacement{56, 44, 1000, 700, {}}));
    EXPECT_EQ(s.engine->count("main", "add_child_webview"), 1u) << "the report shows the view it found";
}

TEST(Setup, TheSavedPlacementIsRestoredBeforeTheWindowShows) {
    struct Case {
        // An SQL text literal with its quotes, as save_placement_text expects it.
        const char* saved;
        platform::WindowPlacement expected;  // normal rectangle and maximized
    };
    // The window's own size from its creation, 1280 by 820 at the origin, expected wherever the
    // saved rectangle is not used.
    const platform::WindowPlacement first_start{0, 0, 1280, 820};
    // The third rectangle has no width, as left and right are both 100. The fourth is inverted,
    // with right 200 below left 300 and bottom 100 below top 900.
    const Case cases[] = {
        {R"('{"left":100,"top":50,"right":1100,"bottom":750,"maximized":false}')", {100, 50, 1100, 750, false}},
        {R"('{"left":100,"top":50,"right":1100,"bottom":750,"maximized":true}')", {100, 50, 1100, 750, true}},
        // An empty rectangle keeps the window's own; maximized still applies.
        {R"('{"left":100,"top":50,"right":100,"bottom":750,"maximized":true}')", {0, 0, 1280, 820, true}},
        {R"('{"left":300,"top":900,"right":200,"bottom":100,"maximized":false}')", first_start},
        // A rectangle on no monitor is put aside.
        {R"('{"left":5000,"top":5000,"right":6000,"bottom":6000,"maximized":false}')", first_start},
        // A document that cannot be read counts as none, silently.
        {R"('{"left":0}')", first_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        Startup s;
        s.save_placement_text(c.saved);
        ASSERT_TRUE(s.setup());
        auto placed = s.window_placement();
        // The edges are compared apart from the maximized flag, so a failure tells which of the
        // two was wrong.
        EXPECT_EQ((std::array{placed.left, placed.top, placed.right, placed.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        EXPECT_EQ(placed.maximized, c.expected.maximized);
        auto order = s.ops("main");
        auto restored = std::find(order.begin(), order.end(), "set_placement");
        auto shown = std::find(order.begin(), order.end(), "show");
        ASSERT_NE(shown, order.end());
        // The last document has no "right" and is exempt. In the other cases set_placement must
        // come before show, even where the rectangle is put aside; if it were missing, the search
        // would give the end of the list and the comparison would fail.
        if (std::string(c.saved).find("right") != std::string::npos) EXPECT_LT(restored, shown);
        EXPECT_EQ(s.log_text.str().find("WARN"), std::string::npos) << s.log_text.str();
    }
    // Un-maximizing a restored maximized window gives the saved rectangle.
    Startup s;
    s.save_placement_text(R"('{"left":100,"top":50,"right":1100,"bottom":750,"maximized":true}')");
    ASSERT_TRUE(s.setup());
    // The window starts maximized from the saved document, so one toggle brings it back to normal.
    ASSERT_TRUE(s.on_window([&] { return s.engine->window("main")->toggle_maximize(); }));
    auto normal = s.window_placement();
    EXPECT_FALSE(normal.maximized);
    // 1100 is the saved edge; the window's own size would give 1280.
    EXPECT_EQ(normal.right, 1100);
}

TEST(Setup, AnUnreadablePlacementIsLoggedAndPassedOver) {
    Startup s;
    s.save_placement_text("X'7b7d'");  // a blob where the text should be
    ASSERT_TRUE(s.setup()) << s.log_text.str();
    // A value of the wrong column type is a database error and gets a warning, unlike text that
    // merely does not parse.
    EXPECT_NE(s.log_text.str().find("WARN tarnix_browser: the window's place could not be read: database error"),
              std::string::npos)
        << s.log_text.str();
    EXPECT_TRUE(s.engine->window_flags("main").visible);
    // With nothing read, no placement is set at all, and the window is still shown.
    EXPECT_EQ(s.engine->count("main", "set_placement"), 0u);
}

TEST(Setup, ABadDataDirectoryOrDatabaseStopsStartUpAndOverwritesNothing) {
    {
        Startup s;
        { std::ofstream(s.dir / "file") << "keep"; }
        // The braces around the stream close the file, so its content is on disk before the start
        // looks at it.
        auto failed = s.setup(s.dir / "file");  // an existing file
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
        auto nested = s.setup(s.dir / "file" / "deeper");
        ASSERT_FALSE(nested);
        // A folder below a plain file cannot be created, which is the same kind of error as the
        // file itself.
        EXPECT_EQ(nested.error().kind(), ErrorKind::Io);
        // The data folder is dealt with before the window is created, so a failure there leaves
        // the engine without a single call.
        EXPECT_TRUE(s.engine->calls().empty()) << "no window";
    }
    {
        Startup s;
        // A folder nobody can write into, not even root.
        auto failed = s.setup(std::filesystem::path("/proc"));
        ASSERT_FALSE(failed);
        // The folder already exists, so that step passes and the failure comes from the database,
        // hence Db and not Io.
        EXPECT_EQ(failed.error().kind(), ErrorKind::Db);
        EXPECT_TRUE(s.engine->calls().empty());
    }
    {
        Startup s;
        // 4096 bytes that are not an SQLite database. The file is read back below and must be the
        // same byte for byte.
        const std::string garbage(4096, 'x');
        { std::ofstream(s.dir / "tarnix.db", std::ios::binary) << garbage; }
        auto failed = s.setup();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), ErrorKind::Db);
        EXPECT_TRUE(failed.error().display().starts_with("database error: ")) << failed.error().display();
        std::ifstream in(s.dir / "tarnix.db", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
        EXPECT_TRUE(s.engine->calls().empty());
    }
}

TEST(MainWindowEvents, CloseSavesTheStateAndThePlacement) {
    Startup s;
    ASSERT_TRUE(s.setup());
    // The lock lasts for this one statement. The name changes in memory without a command, so it
    // is in the database later only if a save wrote it.
    app::lock_state(*s.running->app)->workspaces.at(0).name = "Renamed before closing";
    ASSERT_TRUE(s.on_window([&] { return s.engine->window("main")->toggle_maximize(); }));
    // The page's close button: the close path runs before the answer.
    auto closed = s.ipc(R"({"command":"window","payload":{"op":"close"}})");
    ASSERT_TRUE(closed) << closed.error().display();
    EXPECT_TRUE(s.engine->window_flags("main").closed);
    desktop::TestDataProtection protection;
    // No waiting is needed here: the save was complete before the close call was answered.
    auto saved = store::load_state(s.running->app->store(), protection);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(saved->workspaces.at(0).name, "Renamed before closing");
    auto window = s.stored("window");
    ASSERT_TRUE(window);
    // The rectangle is the normal one, 1280 by 820, although the window is maximized, so a later
    // start can restore both.
    EXPECT_EQ(json::parse(*window), (json{{"left", 0}, {"top", 0}, {"right", 1280}, {"bottom", 820}, {"maximized", true}}));
    EXPECT_EQ(s.log_text.str().find("saving on exit failed"), std::string::npos);
}

TEST(MainWindowEvents, AFailedSaveOnCloseIsLoggedAndTheWindowStillCloses) {
    Startup s;
    ASSERT_TRUE(s.setup());
    {
        auto c = s.running->app->store().connection();
        // Without this table the save on close fails with a database error, while the window and
        // the page's call still work.
        ASSERT_TRUE(c && (*c)->exec("DROP TABLE tabs"));
    }
    ASSERT_TRUE(s.ipc(R"({"command":"window","payload":{"op":"close"}})"));
    // A failed save must not keep the user from closing the window.
    EXPECT_TRUE(s.engine->window_flags("main").closed);
    EXPECT_NE(s.log_text.str().find("ERROR tarnix_browser: saving on exit failed: database error: "), std::string::npos)
        << s.log_text.str();
}

TEST(MainWindowEvents, ResizeLaysOutAndWatchesTheMaximizedState) {
    Startup s;
    ASSERT_TRUE(s.setup());
    // The first resize after start wakes the autosave, which writes the placement.
    ASSERT_TRUE(s.engine->fire_window_event("main", platform::WindowEventKind::Resized));
    // The write happens in the background after the event, so the test polls for the row.
    ASSERT_TRUE(s.eventually([&] { return s.stored("window").has_value(); }));
    EXPECT_EQ(json::parse(*s.stored("window"))["maximized"], false);

    // Maximizing shows at the next resize event.
    ASSERT_TRUE(s.on_window([&] { return s.engine->window("main")->toggle_maximize(); }));
    // A scale change leads to the same check of the maximized state as a resize.
    ASSERT_TRUE(s.engine->fire_window_event("main", platform::WindowEventKind::ScaleChanged));
    // The defaults let the poll go on when the row or its field is absent, where a plain lookup
    // would throw.
    ASSERT_TRUE(s.eventually([&] { return json::parse(s.stored("window").value_or("{}")).value("maximized", false); }));

    // While a page is full screen nothing is captured.
    s.running->app->webviews()->update_layout([](webview_manager::ContentLayout& l) { l.fullscreen_tab_id = "t"; });
    // Nothing is returned during full screen, so the placement of that moment cannot be taken for
    // the window's normal one.
    EXPECT_EQ(app::capture_window_placement(*s.running->app), std::nullopt);
    s.running->app->webviews()->update_layout([](webview_manager::ContentLayout& l) { l.fullscreen_tab_id.reset(); });
    EXPECT_TRUE(app::capture_window_placement(*s.running->app));

    // A relayout that fails is logged; the watch still runs.
    s.engine->fail_window_size("main", "the size is gone");
    ASSERT_TRUE(s.engine->fire_window_event("main", platform::WindowEventKind::Resized));
    // The event is handled on the engine's side, so the log is read only after a sync.
    s.engine->sync();
    EXPECT_NE(s.log_text.str().find("WARN tarnix_browser: resize: the size is gone"), std::string::npos) << s.log_text.str();
}

TEST(ShellSetup, TheShellViewKeepsEditingCommandsOnly) {
    using platform::ContextMenuItem;
    using platform::MenuItemKind;
    auto item = [](const char* name) { return ContextMenuItem{MenuItemKind::Command, name, name, {}, {}}; };
    auto separator = ContextMenuItem{MenuItemKind::Separator, "", "", {}, {}};
    auto names = [](const platform::ContextMenu& menu) {
        std::vector<std::string> out;
        for (auto& i : menu.items()) out.push_back(i.kind == MenuItemKind::Separator ? "-" : i.name);
        return out;
    };
    // The separators test the tidying. The leading one goes, as no kept item comes before it; the
    // two after "cut" become one; and the removed "inspectElement" and "spellcheck" leave a single
    // separator where each stood between two. The one at the end stays, which gives cut, -, copy,
    // -, paste, -, undo, -.
    platform::ContextMenu engine_menu({separator, item("back"), item("cut"), separator, separator, item("copy"),
                                       item("inspectElement"), separator, item("paste"), separator,
                                       ContextMenuItem{MenuItemKind::Submenu, "spellcheck", "", {}, {}}, item("undo"),
                                       separator});
    struct Case {
        platform::ContextMenuTarget target;
        std::vector<std::string> shown;
    };
    platform::ContextMenuTarget editable;
    editable.editable = true;
    // Selected text alone is enough for a menu, even where nothing can be edited.
    platform::ContextMenuTarget selection;
    selection.selection_text = "words";
    const Case cases[] = {
        {editable, {"cut", "-", "copy", "-", "paste", "-", "undo", "-"}},
        {selection, {"cut", "-", "copy", "-", "paste", "-", "undo", "-"}},
        {platform::ContextMenuTarget{}, {}},  // plain shell text: no menu at all
    };
    for (const auto& c : cases) {
        // The filter changes the menu it is given, so each case works on its own copy.
        auto menu = engine_menu;
        app::filter_shell_context_menu(c.target, menu);
        EXPECT_EQ(names(menu), c.shown);
    }

    // Installed on the shell view of the main window.
    auto engine = HeadlessPlatform::create();
    platform::WebviewSpec shell_view;
    // The view carries the same label as its window, and right_click below addresses it by that
    // label.
    shell_view.label = "main";
    std::promise<bool> added;
    engine->window_thread().post([&] { added.set_value(engine->window("main")->add_child_webview(shell_view).has_value()); });
    // The view has to exist before it can be configured, so the test waits for the window thread
    // here.
    ASSERT_TRUE(added.get_future().get());
    util::Runtime runtime{1, 1};
    auto done = asio::co_spawn(runtime.executor(), app::configure_shell_webview(platform::WindowHandle(engine, "main")),
                               asio::use_future);
    // Waits until the filter is installed and rethrows whatever the coroutine threw.
    done.get();
    auto shown = engine->right_click("main", editable, engine_menu);
    ASSERT_TRUE(shown);
    // The editable target must give the same menu as the direct call in the first case, this time
    // through the engine.
    EXPECT_EQ(names(*shown), cases[0].shown);
    // The runtime stops before the window loop, the same order as in Startup's destructor.
    runtime.shutdown();
    engine->end_loop();
}
