#pragma once
// The shell's shortcuts as they arrive from GTK while a page has the keyboard.

#include <optional>

#include <gdk/gdk.h>

#include "platform/key_combo.hpp"

namespace tarnix::platform::gtk {

// The shortcut for a pressed key with its modifiers (see accelerator_keys.hpp), or
// none when the key belongs to the page.
std::optional<platform::KeyCombo> shell_key(guint keyval, GdkModifierType state);

}  // namespace tarnix::platform::gtk
