/*
 * Runs a browser process, serves it pages and inspects the X display, all from the test's own
 * thread. The page server replies from main-loop callbacks, so pages are delivered only while
 * something turns the loop, as wait_for_exit does between its polls. A run goes through
 * start_program, ask_to_close and wait_for_exit, which share the pid and exit code in ProgramRun;
 * a set exit code means there is no process left to signal or reap. Input goes out through the
 * xdotool command, while pixels, titles and window properties are read over short-lived Xlib
 * connections opened for each call.
 */
#include "program_support.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <fstream>
#include <vector>
#include <iterator>

#include "shell_support.hpp"

namespace tarnix::program_testing {

PageServer::PageServer() {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port; the real one is read back from `bound`, and url()
    // builds addresses with it.
    GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any_port, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                  nullptr, &bound, nullptr);
    if (bound) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    g_object_unref(any_port);
    g_object_unref(loopback);
    g_signal_connect(service_, "incoming", G_CALLBACK(&PageServer::on_incoming), this);
    g_socket_service_start(service_);
}

PageServer::~PageServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    // The handler holds a raw `this`, so it is disconnected before the object goes, even if
    // something else still holds a reference to the service.
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(service_);
}

std::string PageServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int PageServer::hits(const std::string& path) const {
    // Looked up with find, so asking about a path never requested gives 0 and adds no entry.
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

// Called on the thread that turns the main loop, the same one that calls hits(), so the counts
// need no lock. Returning TRUE tells GLib the connection has been handled.
gboolean PageServer::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* server = static_cast<PageServer*>(self);
    // Requests are small: the head arrives in one read for these tests' pages.
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    char buffer[4096];
    gssize n = g_input_stream_read(in, buffer, sizeof buffer - 1, nullptr, nullptr);
    if (n <= 0) return TRUE;
    std::string head(buffer, static_cast<std::size_t>(n));
    std::string path = "/";
    // The target lies between the first two spaces: in "GET /typed HTTP/1.1" they are at 3 and 10,
    // so six characters from 4 give "/typed". Without any space the path stays "/".
    if (auto sp = head.find(' '); sp != std::string::npos) {
        auto end = head.find(' ', sp + 1);
        path = head.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1);
    }
    int status = 200;
    std::string body;
    std::string extra;
    // Icon requests come from the browser itself, so they get an empty 404 and are left out of the
    // counts.
    if (path == "/favicon.ico") {
        status = 404;
    } else if (path.starts_with("/files/")) {
        // A file to download, named after the rest of the path.
        ++server->hits_[path];
        body = "file " + path;
        // "/files/" is 7 characters long, so "/files/a.txt" is offered as "a.txt". A non-empty
        // `extra` also switches the content type below to a binary one.
        extra = "Content-Disposition: attachment; filename=\"" + path.substr(7) + "\"\r\n";
    } else {
        ++server->hits_[path];
        body = "<!doctype html><title>Page " + path + "</title><body style='background:#2a6;font:32px sans-serif'>" +
               "<h1>Page " + path + "</h1>";
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                        "\r\nContent-Type: " + (extra.empty() ? "text/html; charset=utf-8" : "application/octet-stream") +
                        "\r\n" + extra + "Connection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
}

ProgramRun start_program(const std::map<std::string, std::optional<std::string>>& env, const std::filesystem::path& output) {
    gchar** envp = g_get_environ();
    for (const auto& [key, value] : env) {
        // A key without a value is removed, while an empty string is set as empty. Both calls take
        // over the array and return its replacement, so `envp` must be reassigned each time; the
        // test's own environment stays as it was.
        envp = value ? g_environ_setenv(envp, key.c_str(), value->c_str(), TRUE) : g_environ_unsetenv(envp, key.c_str());
    }
    // Set after the loop, so it wins over a GTK_A11Y entry in `env`.
    envp = g_environ_setenv(envp, "GTK_A11Y", "none", TRUE);
    // With exec the shell is replaced by the program, so the spawned pid is the program's own and
    // signals and exit status are not filtered through a shell.
    std::string command = std::string("exec '") + TARNIX_BROWSER_EXE + "' >'" + output.string() + "' 2>&1";
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), command.data(), nullptr};
    ProgramRun run;
    GError* error = nullptr;
    // The flag leaves the child for waitpid in wait_for_exit to reap. On failure the exit code is
    // set at once, which keeps later calls from waiting on or signalling pid 0.
    if (!g_spawn_async(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &run.pid, &error)) {
        run.exit_code = -1;
        run.output = error->message;
        g_error_free(error);
    }
    g_strfreev(envp);
    return run;
}

bool wait_for_exit(ProgramRun& run, const std::filesystem::path& output, std::chrono::seconds patience) {
    bool ended = run.exit_code.has_value();
    while (!ended) {
        int status = 0;
        pid_t got = 0;
        // Polled between turns of the loop, which serves the program's page requests.
        bool done = platform::gtk::testing::spin_until(
            [&] {
                // WNOHANG gives 0 while the program still runs, so the loop keeps turning.
                got = waitpid(run.pid, &status, WNOHANG);
                return got == run.pid;
            },
            patience);
        // On a timeout the exit code stays unset and the child unreaped, so the caller may wait
        // again.
        if (!done) return false;
        // A death by signal is reported as a shell does: SIGTERM, 15, becomes 143, distinct from a
        // normal exit with 0.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        g_spawn_close_pid(run.pid);
        ended = true;
    }
    std::ifstream in(output);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void ask_to_close(const ProgramRun& run) {
    // After the exit has been collected the pid may belong to another process, and after a failed
    // start it is 0, which kill would take as the whole process group.
    if (!run.exit_code) kill(run.pid, SIGTERM);
}

namespace {

bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<gchar*> argv;
    // The pointers refer to the strings' own buffers, so `args` must not change from here until
    // the call returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = 0;
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return false;
    // True only for exit status 0; a search that finds no window exits with another status, which
    // is how window_shown gets its answer.
    return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

bool window_shown(const std::string& title) { return xdotool({"search", "--onlyvisible", "--name", title}); }

bool click_at(int x, int y, int button) {
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

std::vector<std::uint32_t> display_pixels(const std::vector<std::pair<int, int>>& points) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    std::vector<std::uint32_t> out;
    for (auto [x, y] : points) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) break;
        out.push_back(static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    // All or nothing: one unreadable point empties the result, so index i always matches
    // points[i].
    if (out.size() != points.size()) out.clear();
    return out;
}

bool press_keys(const std::string& title, const std::string& keys) {
    // One chained command: the window found by search is the one focused, and --sync waits for the
    // focus to arrive before the keys are sent to whichever window holds it. --clearmodifiers
    // lifts modifiers still held down, so they don't mix into `keys`.
    return xdotool({"search", "--onlyvisible", "--name", title, "windowfocus", "--sync", "key", "--clearmodifiers", keys});
}

bool type_text(const std::string& title, const std::string& text) {
    return xdotool({"search", "--onlyvisible", "--name", title, "windowfocus", "--sync", "type", "--delay", "20", text});
}

bool release_keys(const std::string& keys) { return xdotool({"keyup", keys}); }

// The whole display as a PNG.
bool save_display(const std::filesystem::path& file) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    ::Window root = DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, root, &a);
    XImage* image = XGetImage(display, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    bool saved = false;
    if (image != nullptr) {
        std::vector<guchar> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                // Rows are packed without padding, three bytes a pixel, matching the stride of
                // width * 3 given to the texture. A pixel 0x22aa66 is stored as 34, 170, 102.
                guchar* out = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
                out[0] = (p >> 16) & 0xff;
                out[1] = (p >> 8) & 0xff;
                out[2] = p & 0xff;
            }
        }
        GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
        GdkTexture* texture = gdk_memory_texture_new(a.width, a.height, GDK_MEMORY_R8G8B8, bytes,
                                                     static_cast<gsize>(a.width) * 3);
        saved = gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        g_bytes_unref(bytes);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return saved;
}

namespace {

::Window find_titled(Display* display, ::Window under, const std::string& title, int depth) {
    // Depth-first search for an exact title, testing `under` itself before its children. With
    // depth 0 only that window is tested, so a depth of 3 from the root reaches its
    // great-grandchildren.
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        bool same = title == name;
        XFree(name);
        if (same) return under;
    }
    if (depth == 0) return 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &n)) return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = find_titled(display, children[i], title, depth - 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

std::array<int, 3> mean_colour(const unsigned long* argb, std::size_t n) {
    double sum[3] = {0, 0, 0}, weight = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Opacity from 0 to 1 is the pixel's weight. One opaque red and one fully transparent
        // green pixel give {255, 0, 0}, because the green adds nothing to either sum or weight.
        const double a = ((argb[i] >> 24) & 0xff) / 255.0;
        sum[0] += a * ((argb[i] >> 16) & 0xff);
        sum[1] += a * ((argb[i] >> 8) & 0xff);
        sum[2] += a * (argb[i] & 0xff);
        weight += a;
    }
    // No pixels, or only transparent ones, would otherwise divide by zero.
    if (weight == 0) return {0, 0, 0};
    return {int(sum[0] / weight), int(sum[1] / weight), int(sum[2] / weight)};
}

std::optional<WindowFacts> window_facts(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<WindowFacts> facts;
    // Under a window manager the window sits inside its frame.
    if (::Window w = find_titled(display, DefaultRootWindow(display), title, 3)) {
        facts.emplace();
        XClassHint hint{};
        if (XGetClassHint(display, w, &hint)) {
            facts->instance = hint.res_name ? hint.res_name : "";
            facts->wm_class = hint.res_class ? hint.res_class : "";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length limit counts 32-bit units, so up to 1,048,576 values are fetched.
        if (XGetWindowProperty(display, w, icon, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success && data) {
            // Width and height first, then the first picture's ARGB pixels.
            const auto* v = reinterpret_cast<const unsigned long*>(data);
            // The first test makes sure both sizes exist before they are read, the second that the
            // picture is complete: 48 by 48 needs 2 + 2304 = 2306 items. Otherwise the icon fields
            // stay 0.
            if (items >= 2 && items >= 2 + v[0] * v[1]) {
                facts->icon_width = static_cast<int>(v[0]);
                facts->icon_mean = mean_colour(v + 2, v[0] * v[1]);
            }
            XFree(data);
        }
        Window child = 0;
        // The window's own position would be relative to its frame, so its corner (0, 0) is
        // translated to root coordinates.
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &facts->x, &facts->y, &child);
    }
    XCloseDisplay(display);
    return facts;
}

std::filesystem::path make_temp_dir(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // g_mkdtemp creates the directory and writes the unique name over the six X's in place, so
    // `pattern` must be a writable string.
    return std::filesystem::path(g_mkdtemp(pattern.data()));
}

}  // namespace tarnix::program_testing
