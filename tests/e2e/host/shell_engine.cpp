/*
 * Puts a thin layer around a headless engine so that a test host can watch and drive it. Calls on
 * the window "main" go through a wrapper that forwards them to the engine's own window and also
 * copies emitted events to the sink; other windows are handed out as the engine made them. The IPC
 * handler is stored here as well as in the engine, which lets `deliver` call it directly on the
 * window thread. A handler has to be set before `deliver`, or the message is answered with an
 * error.
 */
#include "shell_engine.hpp"

#include "platform/ipc.hpp"

namespace tarnix::e2e {

// Window "main" of the headless engine, with its events copied to the sink.
class ShellEngine::MainWindow final : public platform::Window {
public:
    // Nothing is looked up here, so the wrapper can be built before the engine has a window. Its
    // forwarding calls do need the engine's "main" to exist.
    MainWindow(platform::headless::HeadlessPlatform& engine, EventSink sink)
        : engine_(engine), sink_(std::move(sink)) {}

    const std::string& label() const override { return label_; }
    Result<platform::LogicalSize> logical_inner_size() override { return inner().logical_inner_size(); }
    Result<double> scale_factor() override { return inner().scale_factor(); }
    Result<void> set_fullscreen(bool on) override { return inner().set_fullscreen(on); }
    Result<bool> is_fullscreen() override { return inner().is_fullscreen(); }
    Result<void> minimize() override { return inner().minimize(); }
    Result<void> toggle_maximize() override { return inner().toggle_maximize(); }
    Result<bool> is_maximized() override { return inner().is_maximized(); }
    Result<void> start_drag() override { return inner().start_drag(); }
    Result<void> request_close() override { return inner().request_close(); }
    Result<void> present() override { return inner().present(); }
    void set_event_handler(platform::WindowEventHandler handler) override {
        inner().set_event_handler(std::move(handler));
    }
    Result<void> show() override { return inner().show(); }
    Result<platform::WindowPlacement> placement() override { return inner().placement(); }
    Result<void> set_placement(const platform::WindowPlacement& p) override { return inner().set_placement(p); }
    Result<platform::Webview*> add_child_webview(const platform::WebviewSpec& spec) override {
        return inner().add_child_webview(spec);
    }
    platform::Webview* webview(std::string_view label) override { return inner().webview(label); }
    Result<void> close_webview(std::string_view label) override { return inner().close_webview(label); }
    bool control_download(const std::string& id, platform::DownloadAction action) override {
        return inner().control_download(id, action);
    }
    Result<void> show_open_file_dialog(const platform::FileDialog& dialog,
                                       platform::Done<platform::DialogChoice> done) override {
        return inner().show_open_file_dialog(dialog, std::move(done));
    }
    Result<void> show_save_file_dialog(const platform::FileDialog& dialog,
                                       platform::Done<platform::DialogChoice> done) override {
        return inner().show_save_file_dialog(dialog, std::move(done));
    }
    Result<void> show_folder_dialog(const std::string& title, platform::Done<platform::DialogChoice> done) override {
        return inner().show_folder_dialog(title, std::move(done));
    }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        inner().emit(event, payload);
        // The `replace` handler turns invalid UTF-8 into U+FFFD; the library's default would throw
        // here, after the engine's window already had the event. The -1 keeps the text on one
        // line.
        sink_(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    void emit_text(const std::string& event, const std::string& payload_json) override {
        inner().emit_text(event, payload_json);
        // The payload is JSON text already, so it goes on unparsed and unchanged.
        sink_(event, payload_json);
    }

private:
    // Looked up on each call: the engine owns the window.
    platform::Window& inner() { return *engine_.window(label_); }

    platform::headless::HeadlessPlatform& engine_;
    EventSink sink_;
    const std::string label_ = "main";
};

// `main_` binds to `*inner_`, not to the parameter, which is empty after the move. This relies on
// `inner_` being declared before `main_`; the same order destroys the wrapper before the engine
// reference it holds goes.
ShellEngine::ShellEngine(std::shared_ptr<platform::headless::HeadlessPlatform> inner, EventSink sink)
    : inner_(std::move(inner)), main_(std::make_unique<MainWindow>(*inner_, std::move(sink))) {}

// Defined here because `MainWindow` is complete only in this file, and the `unique_ptr` needs the
// full type to delete it.
ShellEngine::~ShellEngine() = default;

platform::Window* ShellEngine::window(std::string_view label) {
    // The engine is asked first, so "main" stays null for callers until the engine itself has that
    // window.
    platform::Window* found = inner_->window(label);
    return found && label == "main" ? main_.get() : found;
}

Result<platform::Window*> ShellEngine::create_window(const platform::WindowSpec& spec) {
    auto made = inner_->create_window(spec);
    // Only a success is swapped for the wrapper; a failed creation of "main" returns the engine's
    // error.
    if (made && spec.label == "main") return main_.get();
    return made;
}

void ShellEngine::set_ipc_handler(platform::IpcHandler handler) {
    {
        std::lock_guard lock(mutex_);
        // Copied, not moved, since the engine gets the same handler below. An empty handler is
        // stored too and makes `deliver` answer with an error.
        handler_ = handler;
    }
    inner_->set_ipc_handler(std::move(handler));
}

void ShellEngine::deliver(std::string message, platform::IpcReply reply) {
    platform::IpcHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The copy lets the handler run without the lock, so it may call `set_ipc_handler` itself.
        // A message already posted keeps the handler it was posted with.
        handler = handler_;
    }
    // Shared between the posted task and the fallback below: a reply moved into the task would be
    // out of reach when the post is refused.
    auto shared = std::make_shared<platform::IpcReply>(std::move(reply));
    if (!handler) {
        (*shared)(std::unexpected(AppError::webview("no IPC handler")));
        return;
    }
    bool posted = window_thread().post([handler, shared, message = std::move(message)]() mutable {
        platform::IpcSender sender{platform::kShellWebviewLabel, platform::kShellWebviewLabel,
                                   platform::app_page_url("index.html")};
        // Moving out of the captures is why the lambda is `mutable`; the task is good for one run.
        handler(sender, std::move(message), std::move(*shared));
    });
    if (!posted) (*shared)(std::unexpected(AppError::webview("the window's event loop has ended")));
}

}  // namespace tarnix::e2e
