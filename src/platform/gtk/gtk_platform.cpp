/*
 * Owns the GTK windows by label and joins them to the window thread's loop and to one IPC handler.
 * Building a window wires it to two callbacks: shell messages go through deliver to the handler,
 * and the closing of the window labelled "main" quits the loop, which lets run return. The handler
 * may be replaced from another thread, so mutex_ guards it; windows_ has no lock and belongs to
 * the window thread.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>

#include "platform/ipc.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {

Result<std::shared_ptr<GtkPlatform>> GtkPlatform::create(ShellAssets assets) {
    if (!gtk_init_check()) return std::unexpected(AppError(FrameworkError{"cannot open the display"}));
    return std::shared_ptr<GtkPlatform>(new GtkPlatform(std::move(assets)));
}

GtkPlatform::GtkPlatform(ShellAssets assets) : assets_(std::move(assets)), desktop_(make_gio_desktop_launcher()) {}

GtkPlatform::~GtkPlatform() {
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
    // The handler is copied under the lock and called outside it, so a slow handler does not hold
    // up set_ipc_handler, and one that itself calls set_ipc_handler does not lock mutex_ twice.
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
    // A closed window stays in the map until create_window reuses its label, so here it has to
    // count as absent.
    return it == windows_.end() || it->second->closed() ? nullptr : it->second.get();
}

Result<Window*> GtkPlatform::create_window(const WindowSpec& spec) {
    if (auto it = windows_.find(spec.label); it != windows_.end()) {
        if (!it->second->closed())
            return std::unexpected(AppError::webview("a window with this label already exists"));
        windows_.erase(it);
    }
    ShellViewSpec shell;
    shell.assets = assets_;
    shell.window_thread = &loop_;
    std::string label = spec.label;
    // The label is captured by value: spec is only borrowed for this call, while messages arrive
    // long after it.
    shell.messages = [this, label](std::string page_url, std::string message, IpcReply reply) {
        deliver(label, std::move(page_url), std::move(message), std::move(reply));
    };
    auto window = std::make_unique<MainWindow>(spec, std::move(shell), [this, label] {
        if (label == kShellWebviewLabel) loop_.quit();
    });
    Window* made = window.get();
    windows_.emplace(spec.label, std::move(window));
    return made;
}

void GtkPlatform::run() {
    loop_.run();
    loop_.end();
}

}  // namespace tarnix::platform::gtk
