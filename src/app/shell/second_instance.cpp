#include "app/shell/second_instance.hpp"

namespace tarnix::app {

void on_second_instance(const std::shared_ptr<platform::Platform>& engine, const desktop::HandOver&) {
    std::weak_ptr<platform::Platform> weak = engine;
    engine->window_thread().post([weak] {
        auto held = weak.lock();
        if (!held) return;
        // Still starting up: no window to bring forward yet.
        if (auto* window = held->window("main")) (void)window->present();
    });
}

}  // namespace tarnix::app
