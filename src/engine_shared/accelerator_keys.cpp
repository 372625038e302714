#include "engine_shared/accelerator_keys.hpp"

#include <array>
#include <string>

namespace tarnix::engine_shared {

namespace {

// One row per set of modifiers: the keys, separated by spaces, that the shell takes
// with exactly those modifiers held.
struct ShortcutRow {
    bool ctrl, shift, alt;
    std::string_view keys;
};

constexpr std::array kShellShortcuts{
    ShortcutRow{false, false, false, "Escape F1 F3 F5 F6 F11 F12"},
    ShortcutRow{false, true, false, "F3 F5 F6 F11 F12"},
    ShortcutRow{true, false, false,
                "0 1 2 3 4 5 6 7 8 9 d e f g h j k l n p q r s t u w Tab PageUp PageDown , F4 F5 = + -"},
    // "=" and "+" zoom in with Shift too: "+" is Shift+= on many layouts.
    ShortcutRow{true, true, false, "a b d g m n o q r t w Tab Delete PageUp PageDown = +"},
    ShortcutRow{false, false, true, "d e f m q x ArrowLeft ArrowRight Home"},
};

bool listed(std::string_view keys, std::string_view key) {
    while (!keys.empty()) {
        auto space = keys.find(' ');
        if (keys.substr(0, space) == key) return true;
        if (space == std::string_view::npos) break;
        keys.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace

std::optional<platform::KeyCombo> shell_shortcut(std::string_view key, bool ctrl, bool shift, bool alt) {
    if (key.empty()) return std::nullopt;
    for (const ShortcutRow& row : kShellShortcuts) {
        if (row.ctrl == ctrl && row.shift == shift && row.alt == alt && listed(row.keys, key))
            return platform::KeyCombo{std::string(key), ctrl, shift, alt};
    }
    return std::nullopt;
}

int tab_step(const platform::KeyCombo& combo) {
    if (!combo.ctrl || combo.alt) return 0;
    if (combo.key == "Tab") return combo.shift ? -1 : 1;
    if (combo.shift) return 0;
    if (combo.key == "PageDown") return 1;
    return combo.key == "PageUp" ? -1 : 0;
}

}  // namespace tarnix::engine_shared
