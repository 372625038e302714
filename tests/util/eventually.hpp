#pragma once
// Waiting in a test for something another thread makes happen: the condition is
// polled until it holds, and the limit only keeps a lost change from hanging the test.

#include <chrono>
#include <thread>

namespace tarnix::test {

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tarnix::test
