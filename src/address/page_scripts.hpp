#pragma once
// The scripts put into pages: the per-site script (script blocking, autoplay
// blocking, boosts) guarded to its host, the workspace's canvas noise, and the
// language override for engines that cannot set it per profile. Values reach the
// scripts only as JSON texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/page_policy.hpp"

namespace tarnix::address {

extern const std::string_view kScriptBlockingCsp;
extern const std::string_view kAutoplayBlocker;
extern const std::string_view kFingerprintCanvasNoise;

// None for a page with nothing to act on, for pages other than http(s) with a host.
std::optional<std::string> compose_page_script(const PagePolicyLock& policy, std::string_view workspace_id,
                                               std::string_view page_url);

// The canvas noise with the workspace's seed in place of "__SEED__".
std::string canvas_noise_script(std::uint32_t seed);

// `navigator.language(s)` and the Intl default locale of the page as `locale` says.
std::string locale_override_script(std::string_view locale);

}  // namespace tarnix::address
