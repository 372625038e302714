/*
 * Decides whether a key press belongs to the shell, in two steps: the key code is turned into a
 * key name, then the name is looked up in the list for the modifiers held. A code without a name,
 * or a name missing from that list, gives no shortcut.
 */
#include "platform/accelerator_keys.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnix::platform {

namespace {

std::optional<std::string> key_name(std::uint32_t code) {
    switch (code) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 27: return "Escape";
    case 33: return "PageUp";
    case 34: return "PageDown";
    case 36: return "Home";
    case 37: return "ArrowLeft";
    case 39: return "ArrowRight";
    case 46: return "Delete";
    case 188: return ",";
    case 107: return "+";  // the numeric pad's
    case 187: return "=";  // "+" with Shift on many layouts
    case 109:
    case 189: return "-";
    case 96: return "0";
    default: break;
    }
    // Code 112 gives "F1" and 123 gives "F12".
    if (code >= 112 && code <= 123) return "F" + std::to_string(code - 111);
    // Letters are named in lower case whatever Shift says; Shift travels as its own flag in the
    // combination.
    if (code >= 65 && code <= 90) return std::string(1, static_cast<char>('a' + (code - 65)));
    if (code >= 48 && code <= 57) return std::string(1, static_cast<char>('0' + (code - 48)));
    return std::nullopt;
}

bool one_of(const std::string& key, std::string_view letters, std::initializer_list<std::string_view> names) {
    // A single letter is looked up in `letters` alone, any other key in `names` as a whole, so ","
    // and "=" have to be listed among the names.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return letters.find(key[0]) != std::string_view::npos;
    return std::find(names.begin(), names.end(), key) != names.end();
}

bool is_digit(const std::string& key) { return key.size() == 1 && key[0] >= '0' && key[0] <= '9'; }

bool maps(const std::string& key, bool ctrl, bool shift, bool alt) {
    // Windows reports AltGr as Ctrl+Alt, so taking this pair would swallow characters typed with
    // AltGr.
    if (ctrl && alt) return false;
    if (alt && shift) return false;
    // Digits count only here: Ctrl+5 is a shortcut, while Ctrl+Shift+5 falls to the next list and
    // is refused.
    if (ctrl && !shift)
        return is_digit(key) ||
               one_of(key, "defghjklnpqrsuw", {"Tab", "PageUp", "PageDown", ",", "F4", "F5", "=", "+", "-"});
    if (ctrl && shift) return one_of(key, "abdgmnoqrtw", {"Tab", "Delete", "PageUp", "PageDown", "=", "+"});
    if (alt) return one_of(key, "defmqx", {"ArrowLeft", "ArrowRight", "Home"});
    if (shift) return one_of(key, "", {"F3", "F5", "F6", "F11", "F12"});
    return one_of(key, "", {"F1", "F3", "F5", "F6", "F11", "F12", "Escape"});
}

}  // namespace

std::optional<state::KeyCombo> key_event_from_accelerator(std::uint32_t virtual_key, bool ctrl, bool shift, bool alt) {
    auto name = key_name(virtual_key);
    if (!name || !maps(*name, ctrl, shift, alt)) return std::nullopt;
    return state::KeyCombo{std::move(*name), ctrl, shift, alt};
}

}  // namespace tarnix::platform
