#pragma once
// The shields of one workspace as a WebKit content-rule list, for engines that
// cannot judge requests one by one: the same switches per site, the same sign-in
// exemption, enforced by the engine itself.

#include <string>
#include <string_view>

#include "address/page_policy.hpp"

namespace tarnix::address {

// The rule list as JSON text; empty when no shield acts on any request.
std::string shield_content_rules(const PagePolicyLock& policy, std::string_view workspace_id);

}  // namespace tarnix::address
