#pragma once
// The desktop engine: GTK 4 and WebKitGTK on the thread that builds it, which runs the
// loop and owns every GTK and WebKit object.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtk/main_loop.hpp"
#include "gtk/main_window.hpp"
#include "gtk/shell_view.hpp"
#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

class GtkPlatform final : public Platform {
public:
    // Opens the display; the calling thread becomes the window thread. Fails with the
    // `Framework` error when there is no display to open.
    [[nodiscard]] static Result<std::shared_ptr<GtkPlatform>> create(ShellAssets assets);
    ~GtkPlatform() override;

    util::WindowThread& window_thread() override { return loop_; }
    void set_ipc_handler(IpcHandler handler) override;
    Window* window(std::string_view label) override;
    [[nodiscard]] Result<Window*> create_window(const WindowSpec& spec) override;
    DesktopLauncher& desktop() override { return *desktop_; }
    // WebKitGTK can only cancel a download: it has no pause and no resume.
    bool can_pause_downloads() const override { return false; }
    // WebKitGTK has no Chrome extensions, and so no extension popups either.
    bool runs_extensions() const override { return false; }

    // Runs the loop on the window thread until the window "main" has closed (or
    // `quit`), then ends it: later posts are refused, queued tasks destroyed unrun.
    void run();
    void quit() { loop_.quit(); }
    // The backend's own window type, for tests; window thread only.
    MainWindow* main_window(std::string_view label);

private:
    // `own_variables`: what the start set in the environment for this process and its
    // web processes; the programs it opens go without them.
    GtkPlatform(ShellAssets assets, std::vector<std::string> own_variables);
    void deliver(const std::string& window_label, std::string page_url, std::string message, IpcReply reply);

    MainLoop loop_;
    ShellAssets assets_;
    std::unique_ptr<DesktopLauncher> desktop_;
    std::mutex mutex_;
    IpcHandler ipc_handler_;
    std::map<std::string, std::unique_ptr<MainWindow>, std::less<>> windows_;
};

}  // namespace tarnix::platform::gtk
