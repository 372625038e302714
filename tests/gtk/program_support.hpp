#pragma once
// The real program as the program tests drive it: started with its own environment,
// stopped the way a desktop session stops it, and a loopback page server to open.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace tarnix::program_testing {

// Answers every GET with a small page titled "Page {path}" on 127.0.0.1, on the
// default main context (the test turns the loop); counts the requests per path.
// "/files/{name}" answers "file /files/{name}" as an attachment named {name}.
class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string url(const std::string& path) const;
    int hits(const std::string& path) const;

private:
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
    std::map<std::string, int> hits_;
};

struct ProgramRun {
    GPid pid = 0;
    std::optional<int> exit_code;  // once it has ended
    std::string output;            // standard output and error, once it has ended
};

// Starts the program with `env` set in (or, where none, removed from) the test's
// environment; its output goes to a file read when it ends.
ProgramRun start_program(const std::map<std::string, std::optional<std::string>>& env, const std::filesystem::path& output);
// Turns the loop until the program has ended (true) or `patience` (a generous while
// unless told) has passed.
bool wait_for_exit(ProgramRun& run, const std::filesystem::path& output,
                   std::chrono::seconds patience = std::chrono::seconds(60));
// Asks it to close as a session ending does (SIGTERM).
void ask_to_close(const ProgramRun& run);

// A shown top-level window titled `title` is on the display.
bool window_shown(const std::string& title);

// A click of a mouse button (the first unless told) at a point of the display, through
// the X server's test input (xdotool), as a mouse gives it.
bool click_at(int x, int y, int button = 1);

// The colours (0xRRGGBB) of these points of the display, as it shows them now; empty
// when the display cannot be read.
std::vector<std::uint32_t> display_pixels(const std::vector<std::pair<int, int>>& points);

// Keys (xdotool names such as "ctrl+l" or "Return") and typed text, sent through the
// X server's test input to the window titled `title` after giving it the focus.
bool press_keys(const std::string& title, const std::string& keys);
bool type_text(const std::string& title, const std::string& text);
// Lets go of keys (xdotool names) the X server may still hold down: a key that ends
// the program can lose its release with the window, and later input would carry it.
bool release_keys(const std::string& keys);

// What the X server knows of the window titled `title`: its WM_CLASS, the width of
// its first _NET_WM_ICON picture (0 without one) and where it is on the screen.
struct WindowFacts {
    std::string instance;
    std::string wm_class;
    int icon_width = 0;
    std::array<int, 3> icon_mean{};  // the picture's colour, averaged by opacity
    int x = 0;
    int y = 0;
};
std::optional<WindowFacts> window_facts(const std::string& title);
// The opacity-weighted mean colour of ARGB pixels.
std::array<int, 3> mean_colour(const unsigned long* argb, std::size_t n);

// The whole display as a PNG file.
bool save_display(const std::filesystem::path& file);

std::filesystem::path make_temp_dir(const std::string& stem);

}  // namespace tarnix::program_testing
