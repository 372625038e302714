/*
 * Builds a GTK window around a shell web view and runs it from first show to close. The
 * constructor hooks two window signals; realizing the window yields its GdkSurface, whose own
 * notifications then drive resizing, scale changes and the first placement. Closing passes through
 * on_close_request, which tells the listener, runs teardown and then the closed callback. teardown
 * nulls window_, and that null is the closed state usable() reports as an error. Sizes are handled
 * in logical pixels and positions in desktop pixels, so the placement code converts with the scale
 * factor.
 */
#include "gtk/main_window.hpp"

#include <cmath>

#include "gtk/stage.hpp"
#include "platform/ipc.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::platform::gtk {

namespace {

AppError closed_error() { return AppError::webview("the window is closed"); }

// An empty or inverted placement is on no monitor. The overlap test is strict, so a window that
// merely touches a monitor's edge does not count, while one shared pixel does. A 1920 wide monitor
// at x 1920 with scale 2 spans desktop pixels 3840 to 7680.
bool on_some_monitor(const WindowPlacement& p) {
    if (!(p.left < p.right && p.top < p.bottom)) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // The list hands out a new reference, so it is dropped as soon as the geometry and scale
        // are copied out.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        const int s = gdk_monitor_get_scale_factor(monitor);
        g_object_unref(monitor);
        // Monitor geometry is in logical pixels; the placement in desktop pixels.
        const std::int64_t left = std::int64_t{g.x} * s, top = std::int64_t{g.y} * s;
        const std::int64_t right = left + std::int64_t{g.width} * s, bottom = top + std::int64_t{g.height} * s;
        if (p.left < right && p.right > left && p.top < bottom && p.bottom > top) return true;
    }
    return false;
}

}  // namespace

// The order matters: the stage must exist before it takes the shell view and before TabFactory
// gets it, and the signals come last, when the members their handlers use are set. The page and
// data folder in `shell` are overwritten from `spec`.
MainWindow::MainWindow(const WindowSpec& spec, ShellViewSpec shell, std::function<void()> closed)
    : label_(spec.label), closed_(std::move(closed)) {
    if (spec.dark_theme) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_decorated(window_, spec.decorations);
    if (spec.inner_size.usable())
        gtk_window_set_default_size(window_, static_cast<int>(std::lround(spec.inner_size.width)),
                                    static_cast<int>(std::lround(spec.inner_size.height)));
    if (spec.min_inner_size.usable())
        gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(std::lround(spec.min_inner_size.width)),
                                    static_cast<int>(std::lround(spec.min_inner_size.height)));

    shell.page = spec.page;
    shell.data_folder = spec.webview_data_folder;
    shell_ = shell_view_new(shell);
    shell_webview_ = std::make_unique<ShellWebview>(shell_, window_);
    stage_ = stage_new();
    stage_set_shell(stage_, GTK_WIDGET(shell_));
    gtk_window_set_child(window_, stage_);
    // Asked at call time rather than stored, since the scale can change; a closed window gives 1.0
    // instead of an error.
    tabs_ = std::make_unique<TabFactory>(stage_, window_, [this] { return scale_factor().value_or(1.0); });
    dialogs_ = std::make_unique<FileDialogs>(window_);

    g_signal_connect(window_, "close-request", G_CALLBACK(&MainWindow::on_close_request), this);
    g_signal_connect(window_, "realize", G_CALLBACK(&MainWindow::on_realize), this);
}

// Destroying an open window this way sends no CloseRequested and does not run the closed callback;
// only on_close_request does that.
MainWindow::~MainWindow() { teardown(); }

Result<void> MainWindow::usable() const {
    if (window_ == nullptr) return std::unexpected(closed_error());
    return {};
}

// Runs once; later calls return at the null check. Signals are disconnected before the window is
// destroyed, so destruction cannot call back into this object. The views go before the factory
// that made them, and window_ is nulled before gtk_window_destroy, so anything reached from there
// already sees a closed window. The shell view survives the widget tree through the reference held
// here, which is released after it.
void MainWindow::teardown() {
    if (window_ == nullptr) return;
    if (surface_ != nullptr) g_signal_handlers_disconnect_by_data(surface_, this);
    surface_ = nullptr;
    dialogs_.reset();  // open dialogs go, their answers dropped
    views_.clear();
    tabs_.reset();
    g_signal_handlers_disconnect_by_data(window_, this);
    shell_webview_.reset();
    GtkWindow* window = window_;
    window_ = nullptr;
    gtk_window_destroy(window);
    g_object_unref(shell_);
    shell_ = nullptr;
    stage_ = nullptr;
}

void MainWindow::deliver(WindowEventKind kind) {
    // A copy: the listener may replace itself.
    WindowEventHandler handler = handler_;
    if (handler) handler(WindowEvent{kind});
}

// Entered for the user's close button as well as for request_close. closing_ swallows a second
// request that arrives while the listener is still running. The listener is told first, while the
// views still exist, and closed_ runs last; nothing reads `w` after it, which must stay so if the
// owner lets go of the window there.
gboolean MainWindow::on_close_request(GtkWindow*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    if (w->closing_) return TRUE;
    w->closing_ = true;
    w->deliver(WindowEventKind::CloseRequested);
    w->teardown();
    if (w->closed_) w->closed_();
    return TRUE;  // already destroyed above
}

void MainWindow::on_realize(GtkWidget* widget, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // The surface exists only from here on, which is why methods that need it check surface_ for
    // null. Storing its starting size keeps a notification that changes nothing from being
    // reported as a resize.
    w->surface_ = gtk_native_get_surface(GTK_NATIVE(widget));
    w->last_width_ = gdk_surface_get_width(w->surface_);
    w->last_height_ = gdk_surface_get_height(w->surface_);
    g_signal_connect(w->surface_, "notify::width", G_CALLBACK(&MainWindow::on_surface_size), w);
    g_signal_connect(w->surface_, "notify::height", G_CALLBACK(&MainWindow::on_surface_size), w);
    g_signal_connect(w->surface_, "notify::scale-factor", G_CALLBACK(&MainWindow::on_surface_scale), w);
    g_signal_connect(w->surface_, "notify::mapped", G_CALLBACK(&MainWindow::on_surface_mapped), w);
}

void MainWindow::on_surface_size(GObject* surface, GParamSpec*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    const int width = gdk_surface_get_width(GDK_SURFACE(surface));
    const int height = gdk_surface_get_height(GDK_SURFACE(surface));
    // Width and height are notified one after the other for one change.
    if (width == w->last_width_ && height == w->last_height_) return;
    // Stored before delivering: when the first of two notifications already reads both new values,
    // the second finds them here and stays silent.
    w->last_width_ = width;
    w->last_height_ = height;
    w->deliver(WindowEventKind::Resized);
}

void MainWindow::on_surface_scale(GObject*, GParamSpec*, gpointer self) {
    static_cast<MainWindow*>(self)->deliver(WindowEventKind::ScaleChanged);
}

void MainWindow::on_surface_mapped(GObject* surface, GParamSpec*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // Placed once, when the display has it: earlier moves are undone by the first show.
    if (w->placed_ || !gdk_surface_get_mapped(GDK_SURFACE(surface))) return;
    // Never reset, so hiding the window and showing it again leaves it where the user put it. From
    // now on set_placement moves the window directly.
    w->placed_ = true;
    w->place_on_map();
}

// A position from set_placement wins over centring. Otherwise half of the free space on each axis
// is added to the monitor's origin and scaled to desktop pixels: a 1200x800 window on a 1920x1080
// monitor at 0,0 goes to 360,140, or to 720,280 with scale 2.
void MainWindow::place_on_map() {
    if (wanted_position_) {
        move_window(window_, *wanted_position_);
        return;
    }
    // Centred on the monitor it appears on, where the desktop lets a window place itself.
    if (surface_ == nullptr) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface_), surface_);
    if (monitor == nullptr) return;
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // The surface may not have its size yet; it gets the default size.
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    if (width <= 0 || height <= 0) {
        width = gtk_widget_get_width(GTK_WIDGET(window_));
        height = gtk_widget_get_height(GTK_WIDGET(window_));
    }
    move_window(window_, Point{(g.x + (g.width - width) / 2) * s, (g.y + (g.height - height) / 2) * s});
}

// Before the window is realized there is no surface to measure, so the default size stands in,
// with a negative value raised to 0.
Result<LogicalSize> MainWindow::logical_inner_size() {
    TRY(usable());
    if (surface_ != nullptr)
        return LogicalSize{double(gdk_surface_get_width(surface_)), double(gdk_surface_get_height(surface_))};
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    return LogicalSize{double(std::max(width, 0)), double(std::max(height, 0))};
}

Result<double> MainWindow::scale_factor() {
    TRY(usable());
    return double(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// This only asks the window manager, so is_fullscreen may still give the old state right after it.
// Maximizing and minimizing work the same way.
Result<void> MainWindow::set_fullscreen(bool on) {
    TRY(usable());
    on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
    return {};
}

Result<bool> MainWindow::is_fullscreen() {
    TRY(usable());
    return bool(gtk_window_is_fullscreen(window_));
}

Result<void> MainWindow::minimize() {
    TRY(usable());
    gtk_window_minimize(window_);
    return {};
}

Result<void> MainWindow::toggle_maximize() {
    TRY(usable());
    gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
    return {};
}

Result<bool> MainWindow::is_maximized() {
    TRY(usable());
    return bool(gtk_window_is_maximized(window_));
}

// Hands the move over to the window manager, which follows the pointer from then on. It needs a
// realized toplevel and a pointer device, and names the primary button as the one being held. The
// start point is in surface coordinates.
Result<void> MainWindow::start_drag() {
    TRY(usable());
    if (surface_ == nullptr || !GDK_IS_TOPLEVEL(surface_))
        return std::unexpected(AppError::webview("the window is not shown"));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface_)));
    if (pointer == nullptr) return std::unexpected(AppError::webview("there is no pointer to drag the window with"));
    double x = 0, y = 0;
    GdkModifierType mask{};
    gdk_surface_get_device_position(surface_, pointer, &x, &y, &mask);
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface_), pointer, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
}

Result<void> MainWindow::request_close() {
    TRY(usable());
    // On a later turn: the request may come from inside one of the shell view's own
    // signals (its page's IPC), and the close destroys that view.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer window) -> gboolean {
            gtk_window_close(GTK_WINDOW(window));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window_), g_object_unref);
    return {};
}

Result<void> MainWindow::present() {
    TRY(usable());
    // Brought back from the minimized state first, then raised; show() leaves this step out.
    gtk_window_unminimize(window_);
    gtk_window_present(window_);
    return {};
}

Result<void> MainWindow::show() {
    TRY(usable());
    gtk_window_present(window_);
    return {};
}

// Without a realized toplevel no state flag is set, so callers can test bits without checking for
// a surface.
GdkToplevelState MainWindow::toplevel_state() const {
    if (surface_ == nullptr || !GDK_IS_TOPLEVEL(surface_)) return GdkToplevelState(0);
    return gdk_toplevel_get_state(GDK_TOPLEVEL(surface_));
}

// Takes the position in desktop pixels and adds the logical size times the scale: at 100,50 with
// 800x600 and scale 2, right is 1700 and bottom 1250. When the position cannot be had, 0,0 is
// used.
Result<WindowPlacement> MainWindow::placement() {
    TRY(usable());
    // The default size follows the normal (unmaximized) size once the window is shown.
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    if ((width <= 0 || height <= 0) && surface_ != nullptr) {
        width = gdk_surface_get_width(surface_);
        height = gdk_surface_get_height(surface_);
    }
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    Point at = window_position(window_).value_or(Point{});
    const bool minimized = (toplevel_state() & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    const bool maximized = gtk_window_is_maximized(window_);
    WindowPlacement p;
    p.left = at.x;
    p.top = at.y;
    p.right = at.x + std::max(width, 0) * s;
    p.bottom = at.y + std::max(height, 0) * s;
    // maximized and minimized are never both set; a minimized window that was maximized says so
    // through restore_to_maximized.
    p.maximized = maximized && !minimized;
    p.minimized = minimized;
    p.restore_to_maximized = minimized && maximized;
    return p;
}

// The inverse of placement(): 100 to 1700 at scale 2 gives a width of 800 again. A rectangle on no
// present monitor is ignored, for size and position alike, but the maximized state is still
// applied. The minimized fields are not read here.
Result<void> MainWindow::set_placement(const WindowPlacement& p) {
    TRY(usable());
    if (on_some_monitor(p)) {
        const int s = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window_)), 1);
        gtk_window_set_default_size(window_, (p.right - p.left) / s, (p.bottom - p.top) / s);
        wanted_position_ = Point{p.left, p.top};
        // Before the first map the position is only remembered, and place_on_map applies it.
        if (placed_) move_window(window_, *wanted_position_);
    }
    if (p.maximized) {
        gtk_window_maximize(window_);
    } else if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    }
    return {};
}

// Labels are unique within the window, and the shell's label is reserved because webview()
// resolves it first. If creating the view fails, nothing is stored. The returned pointer is
// borrowed: views_ owns the view until close_webview or teardown.
Result<Webview*> MainWindow::add_child_webview(const WebviewSpec& spec) {
    TRY(usable());
    if (spec.label == kShellWebviewLabel || views_.contains(spec.label))
        return std::unexpected(AppError::webview("a webview with this label already exists"));
    auto made = TRY(tabs_->create(spec));
    Webview* view = made.get();
    views_.emplace(spec.label, std::move(made));
    return view;
}

Webview* MainWindow::webview(std::string_view label) {
    if (label == kShellWebviewLabel) return shell_webview_.get();
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
}

// An unknown label counts as success, so closing twice is harmless; the shell label is refused.
Result<void> MainWindow::close_webview(std::string_view label) {
    if (label == kShellWebviewLabel) return std::unexpected(AppError::webview("the shell view closes with its window"));
    if (auto it = views_.find(label); it != views_.end()) views_.erase(it);
    return {};
}

// tabs_ is null once the window has closed, and the answer is then false.
bool MainWindow::control_download(const std::string& download_id, DownloadAction action) {
    return tabs_ && tabs_->control_download(download_id, action);
}

void MainWindow::drop_popup(std::uint64_t popup) {
    if (tabs_) tabs_->drop_popup(popup);
}

// Returns at once; the choice arrives later through `done`. If the window is already closed the
// error is returned and `done` is dropped without being called.
Result<void> MainWindow::show_open_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) {
    TRY(usable());
    dialogs_->show(DialogKind::Open, dialog, std::move(done));
    return {};
}

Result<void> MainWindow::show_save_file_dialog(const FileDialog& dialog, Done<DialogChoice> done) {
    TRY(usable());
    dialogs_->show(DialogKind::Save, dialog, std::move(done));
    return {};
}

Result<void> MainWindow::show_folder_dialog(const std::string& title, Done<DialogChoice> done) {
    TRY(usable());
    FileDialog dialog;
    dialog.title = title;
    dialogs_->show(DialogKind::Folder, dialog, std::move(done));
    return {};
}

void MainWindow::emit(const std::string& event, const nlohmann::json& payload) {
    // The replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw, so the
    // payload also passes the UTF-8 check in emit_to_page.
    emit_text(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The payload is passed on as it stands, without parsing. An event after teardown is logged and
// dropped, since late events are normal while a window closes.
void MainWindow::emit_text(const std::string& event, const std::string& payload_json) {
    if (shell_ == nullptr) {
        log::get("tarnix_browser::platform").debug("event {} after the window closed", event);
        return;
    }
    emit_to_page(shell_, event, payload_json);
}

}  // namespace tarnix::platform::gtk
