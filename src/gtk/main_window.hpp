/*
 * Declares the window object that ties one GtkWindow to its shell view, its tab views and its file
 * dialogs. Callers use it through the Window interface and get errors as Result values. The
 * private static functions are GTK signal handlers that receive the object as their data pointer,
 * so it can be neither copied nor moved, and teardown must disconnect them before the object goes.
 */
#pragma once
// A top-level window of the desktop backend: undecorated GtkWindow whose one child
// is the stage, the shell view filling it and the tabs' views above. Window thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "gtk/file_dialogs.hpp"
#include "gtk/shell_view.hpp"
#include "gtk/shell_webview.hpp"
#include "gtk/tab_factory.hpp"
#include "gtk/x11_position.hpp"
#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

// Stays usable as an object after its window has closed: window_ is null then, queries return an
// error or null, and label() still answers.
class MainWindow final : public Window {
public:
    // Builds the window hidden, with its shell view loading `spec.page`. `closed`
    // runs once the window has gone (after its listener heard the close request).
    MainWindow(const WindowSpec& spec, ShellViewSpec shell, std::function<void()> closed);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::string& label() const override { return label_; }
    [[nodiscard]] Result<LogicalSize> logical_inner_size() override;
    [[nodiscard]] Result<double> scale_factor() override;
    [[nodiscard]] Result<void> set_fullscreen(bool on) override;
    [[nodiscard]] Result<bool> is_fullscreen() override;
    [[nodiscard]] Result<void> minimize() override;
    [[nodiscard]] Result<void> toggle_maximize() override;
    [[nodiscard]] Result<bool> is_maximized() override;
    [[nodiscard]] Result<void> start_drag() override;
    [[nodiscard]] Result<void> request_close() override;
    [[nodiscard]] Result<void> present() override;
    // Replaces the earlier listener; there is one at a time. An empty handler turns delivery off.
    void set_event_handler(WindowEventHandler handler) override { handler_ = std::move(handler); }
    [[nodiscard]] Result<void> show() override;
    [[nodiscard]] Result<WindowPlacement> placement() override;
    [[nodiscard]] Result<void> set_placement(const WindowPlacement& placement) override;
    [[nodiscard]] Result<Webview*> add_child_webview(const WebviewSpec& spec) override;
    Webview* webview(std::string_view label) override;
    [[nodiscard]] Result<void> close_webview(std::string_view label) override;
    bool control_download(const std::string& download_id, DownloadAction action) override;
    void drop_popup(std::uint64_t popup) override;
    [[nodiscard]] Result<void> show_open_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override;
    [[nodiscard]] Result<void> show_save_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) override;
    [[nodiscard]] Result<void> show_folder_dialog(const std::string& title, Done<DialogChoice> done) override;
    void emit(const std::string& event, const nlohmann::json& payload) override;
    void emit_text(const std::string& event, const std::string& payload_json) override;

    bool closed() const { return window_ == nullptr; }
    // Borrowed, and null once closed; the same holds for shell_view().
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* shell_view() const { return shell_; }
    std::size_t open_dialogs() const { return dialogs_ ? dialogs_->open() : 0; }

private:
    static gboolean on_close_request(GtkWindow* window, gpointer self);
    static void on_realize(GtkWidget* widget, gpointer self);
    static void on_surface_mapped(GObject* surface, GParamSpec*, gpointer self);
    static void on_surface_size(GObject* surface, GParamSpec*, gpointer self);
    static void on_surface_scale(GObject* surface, GParamSpec*, gpointer self);

    // The guard for methods that need GTK: an error once teardown has run, otherwise success.
    [[nodiscard]] Result<void> usable() const;
    void deliver(WindowEventKind kind);
    GdkToplevelState toplevel_state() const;
    void place_on_map();
    void teardown();

    std::string label_;
    GtkWindow* window_ = nullptr;
    // Not owned: the stage is the window's child and goes with it.
    GtkWidget* stage_ = nullptr;
    // Owned through one reference, which teardown releases.
    WebKitWebView* shell_ = nullptr;
    std::unique_ptr<ShellWebview> shell_webview_;
    // Borrowed from the window and null until it is realized; teardown clears it.
    GdkSurface* surface_ = nullptr;
    std::unique_ptr<TabFactory> tabs_;
    // Tab views by label, without the shell view. std::less<> lets a string_view be looked up
    // without building a string.
    std::map<std::string, std::unique_ptr<Webview>, std::less<>> views_;
    std::unique_ptr<FileDialogs> dialogs_;
    WindowEventHandler handler_;
    std::function<void()> closed_;
    std::optional<Point> wanted_position_;  // applied when the window maps
    // The size last seen on the surface, used to report one change once.
    int last_width_ = 0;
    int last_height_ = 0;
    // Set when closing begins and never cleared.
    bool closing_ = false;
    // True once the first map has been handled.
    bool placed_ = false;
};

}  // namespace tarnix::platform::gtk
