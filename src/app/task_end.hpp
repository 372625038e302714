#pragma once
// The completion handler of a task spawned and left to run: it has no caller to
// answer, so a failure is logged ("{what} failed: …"); a cancellation is not one.

#include <exception>
#include <functional>

namespace tarnix::app {

std::function<void(std::exception_ptr)> log_task_end(const char* what);

}  // namespace tarnix::app
