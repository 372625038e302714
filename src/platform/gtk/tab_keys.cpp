/*
 * Decides whether a key press is a shell shortcut, in two steps: the GDK key value becomes a key
 * name, then the name is looked up in the one table that fits the held modifiers. The names must
 * agree between the two steps, so a key added to a table has no effect until key_text can produce
 * its name. Nothing is kept between calls.
 */
#include "platform/gtk/tab_keys.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tarnix::platform::gtk {

namespace {

// The key's text: letters in lower case, digits and ",", or the named keys.
std::optional<std::string> key_text(guint keyval) {
    // With Shift or Caps Lock held GDK reports "T" rather than "t"; lowering it first lets one
    // table entry serve both, and Shift is then judged from the modifier state alone.
    keyval = gdk_keyval_to_lower(keyval);
    if ((keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) ||
        keyval == GDK_KEY_comma) {
        // GDK's values for these keys equal their ASCII codes, so the cast gives the character
        // itself: 0x74 becomes "t".
        return std::string(1, static_cast<char>(keyval));
    }
    // The values of F1 to F12 are consecutive, so F5 lies 4 above F1 and gives "F5".
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
    switch (keyval) {
    case GDK_KEY_Escape: return "Escape";
    case GDK_KEY_Tab:
    // Shift+Tab usually arrives as ISO_Left_Tab; without this case Ctrl+Shift+Tab would never
    // match.
    case GDK_KEY_ISO_Left_Tab: return "Tab";
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return "PageUp";
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return "PageDown";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return "Delete";
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return "ArrowLeft";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return "ArrowRight";
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return "Home";
    case GDK_KEY_equal: return "=";
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: return "+";
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: return "-";
    case GDK_KEY_KP_0: return "0";
    default: return std::nullopt;
    }
}

template <std::size_t N>
bool among(std::string_view key, const std::array<std::string_view, N>& keys) {
    return std::ranges::find(keys, key) != keys.end();
}

bool is_shell_key(std::string_view k, bool ctrl, bool shift, bool alt) {
    static constexpr std::array<std::string_view, 7> plain{"Escape", "F1", "F3", "F5", "F6", "F11", "F12"};
    static constexpr std::array<std::string_view, 5> shifted{"F3", "F5", "F6", "F11", "F12"};
    // With the zoom keys: "=", "+" (Shift+= on many layouts) and "-".
    static constexpr std::array<std::string_view, 24> with_ctrl{"d", "e", "f", "g", "h", "j", "k", "l",
                                                                "n", "p", "r", "s", "t", "u", "w", "Tab",
                                                                "PageUp", "PageDown", ",", "F4", "F5", "=", "+", "-"};
    // "+" is listed beside "=" because Shift can already have turned the key into "+" while the
    // Shift flag is still set.
    static constexpr std::array<std::string_view, 17> ctrl_shift{"a", "b", "d", "g", "m", "n", "o", "q", "r",
                                                                 "t", "w", "Tab", "Delete", "PageUp", "PageDown", "=",
                                                                 "+"};
    static constexpr std::array<std::string_view, 9> with_alt{"d", "e", "f", "m", "q", "x", "ArrowLeft", "ArrowRight",
                                                              "Home"};
    // Alt is tested first, so a combination with Alt never falls through to the Ctrl or Shift
    // tables.
    if (alt) return !ctrl && !shift && among(k, with_alt);
    if (ctrl && shift) return among(k, ctrl_shift);
    if (ctrl) return among(k, with_ctrl) || (k.size() == 1 && k[0] >= '0' && k[0] <= '9');
    if (shift) return among(k, shifted);
    return among(k, plain);
}

}  // namespace

std::optional<state::KeyCombo> shell_key(guint keyval, GdkModifierType state) {
    auto key = key_text(keyval);
    if (!key) return std::nullopt;
    // Only these three bits count; others, such as Caps Lock, do not stop a shortcut from
    // matching.
    bool ctrl = state & GDK_CONTROL_MASK, shift = state & GDK_SHIFT_MASK, alt = state & GDK_ALT_MASK;
    if (!is_shell_key(*key, ctrl, shift, alt)) return std::nullopt;
    return state::KeyCombo{*key, ctrl, shift, alt};
}

}  // namespace tarnix::platform::gtk
