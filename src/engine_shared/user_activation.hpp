#pragma once
// A page's transient activation, as the web defines it: a click or key press in the
// page lets it do one thing that needs the user (open the print dialog) within a
// few seconds. Doing it uses the activation up, so a page that asks again after a
// Cancel needs another input first.

#include <cstdint>
#include <optional>

namespace tarnix::engine_shared {

class UserActivation {
public:
    static constexpr std::int64_t kLifetimeMs = 5000;

    void note_input(std::int64_t now_ms) { last_input_ms_ = now_ms; }

    // True at most once per input, and only within its lifetime.
    bool consume(std::int64_t now_ms) {
        if (!last_input_ms_ || now_ms < *last_input_ms_ || now_ms - *last_input_ms_ > kLifetimeMs) return false;
        last_input_ms_.reset();
        return true;
    }

private:
    std::optional<std::int64_t> last_input_ms_;
};

}  // namespace tarnix::engine_shared
