#pragma once
// The script wired into an extension's background so that its popup, shown in a
// window of ours, finds the tab and window it belongs to.

#include <string_view>

namespace tarnix::crx {

inline constexpr std::string_view popup_shim_file = "tarnix-popup-shim.js";
inline constexpr std::string_view popup_shim_path = "/tarnix-popup-shim.js";
inline constexpr std::string_view background_wrapper_file = "tarnix-background.js";

extern const std::string_view popup_shim;

}  // namespace tarnix::crx
