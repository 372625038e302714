#pragma once
// The headless engine as the harness sees it: the same windows and webviews,
// with the shell page's IPC entry kept here so that HTTP calls reach it, and
// every event sent to the window "main" handed on to the page's event stream.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "headless/headless.hpp"
#include "platform/ipc.hpp"
#include "platform/platform.hpp"

namespace tarnix::e2e {

// Gets each event emitted to "main" as (name, payload JSON text), on the window thread.
using EventSink = std::function<void(const std::string& event, std::string payload_json)>;

class ShellEngine final : public platform::Platform {
public:
    ShellEngine(std::shared_ptr<platform::headless::HeadlessPlatform> inner, EventSink sink);
    ~ShellEngine() override;

    util::WindowThread& window_thread() override { return inner_->window_thread(); }
    platform::Window* window(std::string_view label) override;
    platform::DesktopLauncher& desktop() override { return inner_->desktop(); }
    void set_ipc_handler(platform::IpcHandler handler) override;
    // The window "main" comes back as the harness's own, so that what it emits reaches the sink.
    Result<platform::Window*> create_window(const platform::WindowSpec& spec) override;

    // Hands one message to the IPC entry on the window thread as the shell
    // webview "main" sent it; `reply` is called once, from any thread. A message
    // that cannot be delivered is answered with an error.
    void deliver(std::string message, platform::IpcReply reply);

    platform::headless::HeadlessPlatform& inner() { return *inner_; }

private:
    class MainWindow;
    std::shared_ptr<platform::headless::HeadlessPlatform> inner_;
    std::unique_ptr<MainWindow> main_;
    std::mutex mutex_;
    platform::IpcHandler handler_;
};

}  // namespace tarnix::e2e
