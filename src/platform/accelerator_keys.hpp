#pragma once
// Which keys typed in a page are the shell's shortcuts. Key codes are the Windows
// virtual-key codes; an engine with other key codes maps them first.

#include <cstdint>
#include <optional>

#include "state/small_records.hpp"

namespace tarnix::platform {

// The shortcut, or none when the combination is not one the shell handles.
std::optional<state::KeyCombo> key_event_from_accelerator(std::uint32_t virtual_key, bool ctrl, bool shift, bool alt);

}  // namespace tarnix::platform
