/*
 * Turns a GTK key press into a shell shortcut, or into nothing. The keyval first becomes a short
 * text name, and that name goes with the Ctrl, Shift and Alt bits to the shared lookup, which has
 * the last word.
 */
#include "gtk/tab_keys.hpp"

#include <string>

#include "engine_shared/accelerator_keys.hpp"

namespace tarnix::platform::gtk {

namespace {

// The key's text: letters in lower case, digits and ",", or the named keys.
std::optional<std::string> key_text(guint keyval) {
    // With Shift or Caps Lock a letter arrives as its capital, so folding first lets one range
    // cover both: GDK_KEY_T becomes GDK_KEY_t and gives "t".
    keyval = gdk_keyval_to_lower(keyval);
    if ((keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) ||
        keyval == GDK_KEY_comma) {
        return std::string(1, static_cast<char>(keyval));
    }
    // These keyvals are consecutive, so F5 is 4 past F1 and gives "F5".
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
    switch (keyval) {
    case GDK_KEY_Escape: return "Escape";
    case GDK_KEY_Tab:
    // Shift+Tab usually arrives as this keyval.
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

}  // namespace

std::optional<platform::KeyCombo> shell_key(guint keyval, GdkModifierType state) {
    auto key = key_text(keyval);
    if (!key) return std::nullopt;
    return engine_shared::shell_shortcut(*key, state & GDK_CONTROL_MASK, state & GDK_SHIFT_MASK, state & GDK_ALT_MASK);
}

}  // namespace tarnix::platform::gtk
