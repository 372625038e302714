#pragma once
// A key combination a page pressed that the shell may take.

#include <string>

namespace tarnix::platform {

struct KeyCombo {
    std::string key;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const KeyCombo&) const = default;
};

}  // namespace tarnix::platform
