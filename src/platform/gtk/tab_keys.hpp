#pragma once
// The shell's shortcuts as they arrive from GTK while a page has the keyboard.

#include <optional>

#include <gdk/gdk.h>

#include "state/small_records.hpp"

namespace tarnix::platform::gtk {

// The shortcut for a pressed key with its modifiers, or none when the key belongs to
// the page (any other key, and Alt together with Ctrl or Shift).
std::optional<state::KeyCombo> shell_key(guint keyval, GdkModifierType state);

}  // namespace tarnix::platform::gtk
