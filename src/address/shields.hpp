#pragma once
// Shield switches of a page and the verdict on each web resource request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "address/page_policy.hpp"

namespace tarnix::address {

enum class RequestVerdict : std::uint8_t {
    BlockScript = 0,
    BlockVideo = 1,
    Allow = 4,
    StripCookies = 5,
};

// The caller holds the policy's read lock.
ShieldFlags effective_site_shields(const PagePolicy& policy, std::string_view workspace_id, std::string_view page_url);
ShieldFlags effective_shields_locked(const PagePolicyLock& policy, std::string_view workspace_id,
                                     std::string_view page_url);

bool ad_blocking_enabled(const PagePolicyLock& policy, std::string_view workspace_id);

// `context` is the resource context name ("document", "media", "script", ...).
RequestVerdict judge_resource_request(const PagePolicyLock& policy, std::string_view workspace_id,
                                      std::string_view page_url, std::string_view request_url,
                                      std::string_view context, bool has_cookie_header);

// Addresses of the identity provider's sign-in flow, exempt from every shield.
bool is_sign_in_url(std::string_view url);
// The lower-case texts `is_sign_in_url` looks for.
std::span<const std::string_view> sign_in_pattern_list();
bool looks_like_video_url(std::string_view url);
std::optional<std::string> origin_without_www(std::string_view url);
std::optional<std::string> normalize_site_key(std::string_view text);

// The registrable domain of the URL's host: the public suffix and one label
// before it, the whole host when there is no such label, and an IP address
// as it stands; none when the URL has no host.
std::optional<std::string> registrable_domain(std::string_view url);

}  // namespace tarnix::address
