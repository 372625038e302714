#pragma once
// Which keys typed in a page are the shell's shortcuts, for every engine. An engine
// names its key first, as the shell names keys: lower-case letters, digits, ",",
// "F1" to "F12", "Escape", "Tab", "PageUp", "PageDown", "Delete", "ArrowLeft",
// "ArrowRight", "Home".

#include <optional>
#include <string_view>

#include "platform/key_combo.hpp"

namespace tarnix::engine_shared {

// The shortcut, or none when the combination belongs to the page.
std::optional<platform::KeyCombo> shell_shortcut(std::string_view key, bool ctrl, bool shift, bool alt);

// The step through the active workspace's tabs that a shortcut asks for: 1 for the
// next tab (Ctrl+Tab, Ctrl+Page Down), -1 for the previous one (Ctrl+Shift+Tab,
// Ctrl+Page Up), 0 for every other combination.
int tab_step(const platform::KeyCombo& combo);

}  // namespace tarnix::engine_shared
