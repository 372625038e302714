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

}  // namespace tarnix::engine_shared
