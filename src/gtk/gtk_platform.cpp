/*
 * Starts GTK, keeps the windows by label and passes the messages of their shell views to one
 * handler. `create` prepares the process in a fixed order, `create_window` gives each window
 * callbacks that lead back to `deliver` and the loop, and `run` turns the loop until it is told to
 * quit. The handler alone is guarded by the mutex; the window map has no lock and belongs to the
 * window thread.
 */
#include "gtk/gtk_platform.hpp"

#include "desktop/desktop_launcher_gio.hpp"

#include <filesystem>

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "gtk/renderer_choice.hpp"
#include "platform/ipc.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

namespace {

// The name desktops match a window to its launcher and icon by.
constexpr const char* kProgramId = "com.tarnix.browser";

// The program's icon in the hicolor layout beside the executable
// (icons/hicolor/64x64/apps/com.tarnix.browser.png), where no installed theme has it.
void use_program_icon(GdkDisplay* display) {
    // With the executable at /opt/app/bin/x the search path gains /opt/app/bin/icons. If the link
    // cannot be read, only the icon name is set.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        std::string icons = (exe.parent_path() / "icons").string();
        gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons.c_str());
    }
    gtk_window_set_default_icon_name(kProgramId);
}

}  // namespace

Result<std::shared_ptr<GtkPlatform>> GtkPlatform::create(ShellAssets assets) {
    // Before any window exists: X11 windows take their WM_CLASS from it when made.
    g_set_prgname(kProgramId);
    std::vector<std::string> own_variables;
    if (choose_renderer()) own_variables.emplace_back("GSK_RENDERER");
    if (!gtk_init_check()) return std::unexpected(AppError(FrameworkError{"cannot open the display"}));
    // GDK reads GDK_DEBUG while it initialises, so a value set after `gtk_init_check` is for the
    // child processes that inherit it, not for this one.
    if (choose_web_process_gl()) own_variables.emplace_back("GDK_DEBUG");
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_program_class(display, kProgramId);
    use_program_icon(display);
    return std::shared_ptr<GtkPlatform>(new GtkPlatform(std::move(assets), std::move(own_variables)));
}

GtkPlatform::GtkPlatform(ShellAssets assets, std::vector<std::string> own_variables)
    : assets_(std::move(assets)), desktop_(desktop::make_gio_desktop_launcher(std::move(own_variables))) {}

GtkPlatform::~GtkPlatform() {
    // The loop ends first, so no queued task runs against windows that are going. They are cleared
    // here, while `loop_`, which their callbacks and shell views point to, still exists.
    loop_.end();
    {
        std::lock_guard lock(mutex_);
        ipc_handler_ = nullptr;
    }
    if (loop_.on_window_thread()) {
        windows_.clear();
    } else if (!windows_.empty()) {
        // GTK objects may go only on their own thread; the process is ending anyway.
        log::get("tarnix_browser::platform").warn("the desktop engine was released off its thread; its windows stay");
        for (auto& [label, window] : windows_) window.release();
    }
}

void GtkPlatform::set_ipc_handler(IpcHandler handler) {
    std::lock_guard lock(mutex_);
    ipc_handler_ = std::move(handler);
}

void GtkPlatform::deliver(const std::string& window_label, std::string page_url, std::string message,
                          IpcReply reply) {
    // Called on a copy, outside the lock: a handler that calls `set_ipc_handler` would otherwise
    // deadlock.
    IpcHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = ipc_handler_;
    }
    if (!handler) {
        reply(std::unexpected(AppError::webview("no IPC handler")));
        return;
    }
    // Only the shell view's own message handler gets here, so the sender is that view.
    IpcSender sender{kShellWebviewLabel, window_label, std::move(page_url)};
    handler(sender, std::move(message), std::move(reply));
}

Window* GtkPlatform::window(std::string_view label) { return main_window(label); }

MainWindow* GtkPlatform::main_window(std::string_view label) {
    auto it = windows_.find(label);
    // A closed window stays in the map but counts as absent.
    return it == windows_.end() || it->second->closed() ? nullptr : it->second.get();
}

Result<Window*> GtkPlatform::create_window(const WindowSpec& spec) {
    if (auto it = windows_.find(spec.label); it != windows_.end()) {
        if (!it->second->closed())
            return std::unexpected(AppError::webview("a window with this label already exists"));
        // The closed window is destroyed only now, when its label is used again, not from inside
        // its own close callback.
        windows_.erase(it);
    }
    ShellViewSpec shell;
    shell.assets = assets_;
    shell.window_thread = &loop_;
    // Copied for the two callbacks, which outlive `spec`.
    std::string label = spec.label;
    shell.messages = [this, label](std::string page_url, std::string message, IpcReply reply) {
        deliver(label, std::move(page_url), std::move(message), std::move(reply));
    };
    auto window = std::make_unique<MainWindow>(spec, std::move(shell), [this, label] {
        if (label == kShellWebviewLabel) loop_.quit();
    });
    // Moving the pointer into the map leaves the window where it is, so `made` stays valid until
    // the map drops it.
    Window* made = window.get();
    windows_.emplace(spec.label, std::move(window));
    return made;
}

void GtkPlatform::run() {
    loop_.run();
    loop_.end();
}

}  // namespace tarnix::platform::gtk
