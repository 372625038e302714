// The real program under Xvfb: start-up from a data folder, the shell page and its
// tabs, the save on close and the next start from it, the single instance, a
// start without a display, an address typed into the address input, quitting with
// tabs open, a download into the folder the user chose, and the GL devices of its
// web processes.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "desktop/data_protection.hpp"
#include "gtk/renderer_choice.hpp"
#include "loopback_server.hpp"
#include "program_support.hpp"
#include "shell_support.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "store/sqlite.hpp"
#include "store/queries.hpp"
#include "store/store.hpp"

namespace tarnix::program_testing {
namespace {

namespace fs = std::filesystem;
using platform::gtk::testing::spin_until;

// The state in `dir` (the program's own database there), changed by `change`
// when given; the tab addresses of every workspace, in order.
std::vector<std::string> tab_urls(const fs::path& dir, const std::function<void(state::AppState&)>& change = {}) {
    auto store = store::open_store(dir / "tarnix.db");
    EXPECT_TRUE(store.has_value());
    if (!store) return {};
    auto protection = desktop::make_platform_protection(dir);
    store::Preserved preserved;
    auto state = store::load_state(*store, *protection, &preserved);
    EXPECT_TRUE(state.has_value());
    if (!state) return {};
    if (change) {
        change(*state);
        EXPECT_TRUE(store::save_snapshot(*store, *state, *protection, preserved).has_value());
    }
    std::vector<std::string> urls;
    for (const auto& w : state->workspaces)
        for (const auto& t : w.tabs) urls.push_back(t.url);
    return urls;
}

TEST(Program, StartsShowsItsTabsPageSavesOnCloseAndStartsAgainFromThatState) {
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-program");
    // A first state with the active tab on a loopback page.
    const std::string one = pages.url("/one");
    tab_urls(dir, [&](state::AppState& s) {
        auto& w = s.workspaces.front();
        w.tabs.front().url = one;
        s.active_workspace_id = w.id;
        w.active_tab_id = w.tabs.front().id;
        // Past the first start: no welcome dialog covers the tab.
        s.settings["firstLaunchSeen"] = true;
    });
    for (int start = 1; start <= 2; ++start) {
        ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
        EXPECT_TRUE(spin_until([&] { return window_shown("Tarnix Browser"); }, std::chrono::seconds(60)))
            << "start " << start;
        // The active tab's view opens on its page.
        EXPECT_TRUE(spin_until([&] { return pages.hits("/one") >= start; }, std::chrono::seconds(60)))
            << "start " << start;
        ask_to_close(run);
        ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.output.find("could not start"), std::string::npos) << run.output;
        EXPECT_EQ(tab_urls(dir), std::vector<std::string>{one});
        // The save on close writes the window's place.
        auto store = store::open_store(dir / "tarnix.db");
        ASSERT_TRUE(store.has_value());
        auto placement = store::load_window_placement(*store);
        ASSERT_TRUE(placement.has_value());
        ASSERT_TRUE(placement->has_value());
        EXPECT_EQ((*placement)->right - (*placement)->left, 1280);
        EXPECT_TRUE(fs::is_directory(dir / "shell")) << "the shell view's own storage";
    }
}

// The processes below `root`, by their parent links.
std::vector<int> descendants(int root) {
    std::map<int, std::vector<int>> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<int> out, todo{root};
    while (!todo.empty()) {
        const int p = todo.back();
        todo.pop_back();
        for (int c : children[p]) out.push_back(c), todo.push_back(c);
    }
    return out;
}

// How many threads of process `pid` carry the name `thread`.
int threads_named(int pid, const std::string& thread) {
    int n = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name == thread;
    }
    return n;
}

TEST(Program, WithSoftwareGlATabsWebProcessRasterizesWithOneGlDevice) {
    if (!platform::gtk::gl_is_software()) GTEST_SKIP() << "a GPU renders here";
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-web-gl");
    const std::string one = pages.url("/one");
    tab_urls(dir, [&](state::AppState& s) {
        s.workspaces.front().tabs.front().url = one;
        s.settings["firstLaunchSeen"] = true;
    });
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}, {"GDK_DEBUG", std::nullopt}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return pages.hits("/one") >= 1; }, std::chrono::seconds(60)));
    // Each llvmpipe device starts its rasterizer threads, the first named llvmpipe-0.
    auto devices = [&] {
        std::vector<int> counts;
        for (int p : descendants(run.pid)) {
            std::string comm;
            std::getline(std::ifstream(fs::path("/proc") / std::to_string(p) / "comm"), comm);
            if (comm.starts_with("WebKitWebProces")) counts.push_back(threads_named(p, "llvmpipe-0"));
        }
        return counts;
    };
    // The page is composited through GL: its process has a device.
    EXPECT_TRUE(spin_until([&] { return std::ranges::any_of(devices(), [](int n) { return n >= 1; }); },
                           std::chrono::seconds(30)));
    spin_until([] { return false; }, std::chrono::seconds(2));
    for (int n : devices()) EXPECT_LE(n, 1) << "a second GL device in a web process";
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(Program, ASecondLaunchWithoutADataFolderHandsOverToTheFirstAndEnds) {
    fs::path home = make_temp_dir("tarnix-home");
    const std::map<std::string, std::optional<std::string>> env = {
        {"TARNIX_DATA_DIR", std::nullopt}, {"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}};
    fs::path data = home / "data" / "com.tarnix.browser";
    ProgramRun first = start_program(env, home / "first.txt");
    ASSERT_TRUE(spin_until([&] { return fs::exists(data / "tarnix.db") && fs::exists(data / "shell"); },
                           std::chrono::seconds(60)));
    ProgramRun second = start_program(env, home / "second.txt");
    ASSERT_TRUE(wait_for_exit(second, home / "second.txt"));
    EXPECT_EQ(second.exit_code, 0) << second.output;
    // The first still runs, and closes normally.
    int status = 0;
    EXPECT_EQ(waitpid(first.pid, &status, WNOHANG), 0);
    ask_to_close(first);
    ASSERT_TRUE(wait_for_exit(first, home / "first.txt"));
    EXPECT_EQ(first.exit_code, 0) << first.output;
}

TEST(Program, WithoutADisplayItSaysItCannotStartAndFails) {
    fs::path dir = make_temp_dir("tarnix-nodisplay");
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", (dir / "data").string()}, {"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt}},
                            dir / "output.txt");
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.output.find("Tarnix Browser could not start: "), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "data" / "tarnix.db"));
}

TEST(Program, ADataFolderThatIsAFileEndsStartUpAndIsLeftAsItWas) {
    fs::path dir = make_temp_dir("tarnix-badfolder");
    fs::path file = dir / "not-a-folder";
    std::ofstream(file) << "keep me";
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", file.string()}}, dir / "output.txt");
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 101) << run.output;
    EXPECT_NE(run.output.find("Tarnix Browser failed to set up: "), std::string::npos) << run.output;
    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
}

// The title of the stored tab on `url`, read without disturbing the running program.
std::string stored_title(const fs::path& dir, const std::string& url) {
    auto c = store::Connection::open_foreign(dir / "tarnix.db");
    if (!c) return {};
    auto q = (*c)->prepare("SELECT title FROM tabs WHERE url = ?");
    if (!q || !q->bind(1, url) || !q->step().value_or(false)) return {};
    return q->text_at(0).value_or("");
}

// The stored tabs' addresses, read beside the running program.
std::vector<std::string> stored_tab_urls(const fs::path& dir) {
    std::vector<std::string> urls;
    auto c = store::Connection::open_foreign(dir / "tarnix.db");
    if (!c) return urls;
    auto q = (*c)->prepare("SELECT url FROM tabs");
    if (!q) return urls;
    while (q->step().value_or(false)) urls.push_back(q->text_at(0).value_or(""));
    return urls;
}

TEST(Program, AnAddressTypedIntoTheAddressInputOpensTheTabOnThatPage) {
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-address");
    // No welcome dialog over the page: the user has seen it before. One tab, on the new-tab page.
    ASSERT_EQ(tab_urls(dir, [](state::AppState& s) { s.settings["firstLaunchSeen"] = true; }).size(), 1u);
    const std::string typed = pages.url("/typed");
    const std::string title = "Tarnix Browser";

    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return window_shown(title); }, std::chrono::seconds(60)));
    // Until the shell page is up the keys go nowhere: try again until the page is asked for.
    EXPECT_TRUE(spin_until([&] {
        press_keys(title, "ctrl+l");
        type_text(title, typed);
        press_keys(title, "Return");
        return spin_until([&] { return pages.hits("/typed") >= 1; }, std::chrono::seconds(3));
    }, std::chrono::seconds(90)));
    // The page's title reaches the stored tab through the page events and the autosave.
    EXPECT_TRUE(spin_until([&] { return stored_title(dir, typed) == "Page /typed"; }, std::chrono::seconds(30)));
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(tab_urls(dir), std::vector<std::string>{typed});
}

// Quitting with a few tabs open, by the window's close button and by its key: the
// tabs' views and then their engines go, and the program ends with 0.
TEST(Program, QuittingWithTabsOpenEndsCleanlyByTheCloseButtonAndByItsKey) {
    PageServer pages;
    const std::string title = "Tarnix Browser";
    struct Route {
        const char* name;
        std::function<bool()> quit;
    };
    const Route routes[] = {
        {"key", [&] { return press_keys(title, "alt+q"); }},
        {"button", [&] { return click_at(1256, 20); }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        fs::path dir = make_temp_dir("tarnix-quit");
        std::vector<std::string> paths;
        for (const char* name : {"first", "second", "third"}) paths.push_back(std::string("/") + route.name + "/" + name);
        tab_urls(dir, [&](state::AppState& s) {
            s.settings["firstLaunchSeen"] = true;
            auto& w = s.workspaces.front();
            state::Tab tab = w.tabs.front();
            w.tabs.clear();
            for (const auto& path : paths) {
                tab.id = "tab" + std::to_string(w.tabs.size());
                tab.url = pages.url(path);
                w.tabs.push_back(tab);
            }
            w.active_tab_id = w.tabs.front().id;
        });
        ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
        ASSERT_TRUE(spin_until([&] { return pages.hits(paths[0]) >= 1; }, std::chrono::seconds(60)));
        // The other tabs' views open as the user goes to them.
        for (std::size_t i = 1; i < paths.size(); ++i) {
            EXPECT_TRUE(spin_until([&] {
                press_keys(title, "ctrl+" + std::to_string(i + 1));
                return spin_until([&] { return pages.hits(paths[i]) >= 1; }, std::chrono::seconds(3));
            }, std::chrono::seconds(60))) << paths[i];
        }
        // Until the shell page hears it, the key or the click may go nowhere.
        EXPECT_TRUE(spin_until([&] {
            route.quit();
            return wait_for_exit(run, dir / "output.txt", std::chrono::seconds(5));
        }, std::chrono::seconds(60)));
        release_keys("alt+q");
        ask_to_close(run);
        ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST(Program, ADownloadLandsInTheFolderTheUserChose) {
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-downloads");
    fs::path chosen = dir / "chosen";
    fs::create_directories(chosen);
    const std::string file = pages.url("/files/report.bin");
    tab_urls(dir, [&](state::AppState& s) {
        s.settings["firstLaunchSeen"] = true;
        s.settings["downloadsPath"] = chosen.string();
        s.workspaces.front().tabs.front().url = file;
    });
    // Whatever the desktop's folder is, it is not the chosen one.
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}, {"HOME", (dir / "home").string()},
                                    {"XDG_CONFIG_HOME", (dir / "home" / ".config").string()}},
                                   dir / "output.txt");
    EXPECT_TRUE(spin_until([&] {
        std::error_code ec;
        return fs::file_size(chosen / "report.bin", ec) == std::string("file /files/report.bin").size();
    }, std::chrono::seconds(90)));
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::exists(dir / "home" / "Downloads" / "report.bin"));
}

// A sign-in pop-up as a user meets it: a click on the page opens it, it posts to
// its opener and hears back, the opener's close() closes it for the page and its
// tab goes from the stored state.
TEST(Program, APopUpOpenedFromAClickTalksToItsOpenerAndItsTabGoesWhenTheOpenerClosesIt) {
    test::LoopbackServer server([](const test::HttpRequest& r) -> test::HttpResponse {
        if (r.path == "/opener") {
            return {"<html><head><title>Opener</title></head><body style='margin:0'>"
                    "<button id=b style='position:fixed;inset:0'>sign in</button><script>"
                    "let popup = null;"
                    "document.getElementById('b').onclick = () => { popup = window.open('/signin', 'signin', 'width=400,height=300'); };"
                    "addEventListener('message', e => {"
                    "  if (e.data !== 'signed in' || e.source !== popup) return;"
                    "  fetch('/opener-heard');"
                    "  e.source.postMessage('welcome', '*');"
                    "  setTimeout(() => {"
                    "    popup.close();"
                    "    const check = setInterval(() => { if (popup.closed) { clearInterval(check); fetch('/closed'); } }, 100);"
                    "  }, 1500);"
                    "});"
                    "</script></body></html>"};
        }
        if (r.path == "/signin") {
            return {"<html><head><title>Sign in</title></head><body><script>"
                    "addEventListener('message', e => { if (e.data === 'welcome') fetch('/popup-heard'); });"
                    "window.opener.postMessage('signed in', '*');"
                    "</script></body></html>"};
        }
        return {"", "text/plain"};
    });
    auto hits = [&](const std::string& path) {
        auto all = server.requests();
        return std::ranges::count(all, path, &test::HttpRequest::path);
    };
    fs::path dir = make_temp_dir("tarnix-popup");
    const std::string opener = server.url("/opener");
    tab_urls(dir, [&](state::AppState& s) {
        s.settings["firstLaunchSeen"] = true;
        s.workspaces.front().tabs.front().url = opener;
    });
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return hits("/opener") >= 1; }, std::chrono::seconds(90)));
    // The page fills the content area: a click in the middle of the screen is on it.
    EXPECT_TRUE(spin_until([&] {
        click_at(640, 420);
        return spin_until([&] { return hits("/signin") >= 1; }, std::chrono::seconds(3));
    }, std::chrono::seconds(60)));
    EXPECT_TRUE(spin_until([&] { return hits("/opener-heard") == 1; }, std::chrono::seconds(30)))
        << "the pop-up reaches its opener, and the opener holds it";
    EXPECT_TRUE(spin_until([&] { return hits("/popup-heard") == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(spin_until([&] { return hits("/closed") == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(spin_until([&] { return stored_tab_urls(dir) == std::vector<std::string>{opener}; },
                           std::chrono::seconds(30)));
    EXPECT_EQ(hits("/signin"), 1) << "the pop-up's page is loaded once";
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(tab_urls(dir), std::vector<std::string>{opener});
}

}  // namespace
}  // namespace tarnix::program_testing

namespace tarnix::program_testing {
namespace {

namespace fs = std::filesystem;
using platform::gtk::testing::spin_until;

// Starts `state` (first start past) in `dir` with the window placement `window` saved.
void seed(const fs::path& dir, const std::string& window) {
    tab_urls(dir, [](state::AppState& s) { s.settings["firstLaunchSeen"] = true; });
    auto store = store::open_store(dir / "tarnix.db");
    ASSERT_TRUE(store.has_value());
    auto c = store->connection();
    ASSERT_TRUE(c.has_value());
    ASSERT_TRUE(store::put_kv(**c, "window", window).has_value());
}

// A shell menu over the page (a tab's menu, opened from the tab rail) shows through its
// hole in the page as soon as it is drawn, before the glass takes the page away: the
// hole is not held back behind the glass's slower frames.
TEST(Program, ATabsMenuShowsOverThePageBeforeTheGlassHidesIt) {
    PageServer pages;
    fs::path dir = make_temp_dir("tarnix-menu");
    const std::string page_url = pages.url("/menu");
    tab_urls(dir, [&](state::AppState& s) {
        auto& w = s.workspaces.front();
        w.tabs.front().url = page_url;
        s.active_workspace_id = w.id;
        w.active_tab_id = w.tabs.front().id;
    });
    seed(dir, R"({"left":0,"top":0,"right":1200,"bottom":760,"maximized":false})");
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    ASSERT_TRUE(spin_until([&] { return window_shown("Tarnix Browser"); }, std::chrono::seconds(60)));
    // Display points of the window at 0,0: the tab in the collapsed rail, a point of the
    // page where its menu opens, and one far from it.
    const std::pair<int, int> tab{28, 54}, under_menu{150, 140}, far{760, 480};
    const std::uint32_t page = 0x22aa66;  // the served page's background
    ASSERT_TRUE(spin_until([&] {
        return display_pixels({under_menu, far}) == std::vector<std::uint32_t>{page, page};
    }, std::chrono::seconds(60))) << "the page is not shown";
    ASSERT_TRUE(click_at(tab.first, tab.second, 3));
    bool menu_over_page = false;
    EXPECT_TRUE(spin_until([&] {
        auto p = display_pixels({under_menu, far});
        if (p.size() != 2) return false;
        if (p[0] != page && p[1] == page) menu_over_page = true;
        return p[1] != page;  // the glass has taken the page away
    }, std::chrono::seconds(20))) << "the menu never hid the page";
    EXPECT_TRUE(menu_over_page) << "the menu showed only once the page was hidden";
    ask_to_close(run);
    ASSERT_TRUE(wait_for_exit(run, dir / "output.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A desktop finds the window's launcher and icon by its class; a window manager
// would otherwise place the window itself and lose the saved place.
TEST(Program, TheWindowCarriesItsIdAndIconAndComesBackToItsPlaceUnderAWindowManager) {
    fs::path dir = make_temp_dir("tarnix-window");
    seed(dir, R"({"left":200,"top":150,"right":1200,"bottom":850,"maximized":false})");
    // The window manager for this test only: later tests run without one.
    struct Manager {
        GPid pid = 0;
        ~Manager() {
            if (pid) kill(pid, SIGTERM), g_spawn_close_pid(pid);
        }
    } manager;
    char openbox[] = "openbox";
    char* argv[] = {openbox, nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &manager.pid, nullptr))
        << "openbox is needed (scripts/setup installs it)";
    g_usleep(500000);  // the manager takes the screen before the window comes
    ProgramRun run = start_program({{"TARNIX_DATA_DIR", dir.string()}}, dir / "output.txt");
    const std::string title = "Tarnix Browser";
    ASSERT_TRUE(spin_until([&] { return window_shown(title); }, std::chrono::seconds(60)));
    std::optional<WindowFacts> facts;
    EXPECT_TRUE(spin_until([&] {
        facts = window_facts(title);
        return facts && facts->x == 200 && facts->y == 150;
    }, std::chrono::seconds(10)))
        << "at " << (facts ? std::to_string(facts->x) + "," + std::to_string(facts->y) : "nowhere");
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->instance, "com.tarnix.browser");
    EXPECT_EQ(facts->wm_class, "com.tarnix.browser");
    // The program's own picture, not the toolkit's generic one: compared by its colour.
    GdkTexture* own = gdk_texture_new_from_filename((fs::path(TARNIX_BROWSER_EXE).parent_path() /
                                                     "icons/hicolor/64x64/apps/com.tarnix.browser.png").c_str(),
                                                    nullptr);
    ASSERT_NE(own, nullptr);
    const int w = gdk_texture_get_width(own), h = gdk_texture_get_height(own);
    std::vector<guint32> pixels(static_cast<std::size_t>(w) * h);
    gdk_texture_download(own, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(w) * 4);
    g_object_unref(own);
    std::vector<unsigned long> argb(pixels.begin(), pixels.end());
    auto want = mean_colour(argb.data(), argb.size());
    EXPECT_GT(facts->icon_width, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(facts->icon_mean[i], want[i], 16) << "colour channel " << i;
    ask_to_close(run);
    EXPECT_TRUE(wait_for_exit(run, dir / "output.txt"));
    // Saved where it stood: no drift by the manager's frame.
    auto store = store::open_store(dir / "tarnix.db");
    ASSERT_TRUE(store.has_value());
    auto placement = store::load_window_placement(*store);
    ASSERT_TRUE(placement.has_value() && placement->has_value());
    EXPECT_EQ((*placement)->left, 200);
    EXPECT_EQ((*placement)->top, 150);
}

}  // namespace
}  // namespace tarnix::program_testing
