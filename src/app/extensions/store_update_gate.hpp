#pragma once
// One store update check at a time: a check that finds the turn taken does nothing.

#include <atomic>

namespace tarnix::app {

class StoreUpdateGate {
public:
    // Held for one store update check; taken without waiting.
    class Turn {
    public:
        explicit Turn(StoreUpdateGate& gate) : gate_(gate), held_(!gate.busy_.exchange(true)) {}
        ~Turn() {
            if (held_) gate_.busy_.store(false);
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        bool held() const { return held_; }

    private:
        StoreUpdateGate& gate_;
        bool held_;
    };

private:
    std::atomic<bool> busy_{false};
};

}  // namespace tarnix::app
