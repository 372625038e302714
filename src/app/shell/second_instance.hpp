#pragma once
// What the running browser does when a later launch hands over to it.

#include <memory>

#include "platform/platform.hpp"
#include "desktop/single_instance.hpp"

namespace tarnix::app {

// Posts to the window thread: the window "main", when it exists, leaves the
// minimized state and takes the focus; the hand-over's arguments and folder are
// not used. Callable from any thread (the single-instance service's).
void on_second_instance(const std::shared_ptr<platform::Platform>& engine, const desktop::HandOver& hand_over);

}  // namespace tarnix::app
