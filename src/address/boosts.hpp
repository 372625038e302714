#pragma once
// Which boosts apply to a page and the scripts that apply them: the boosts runtime
// with its payload (CSS and shortcuts), the shortcuts' own JavaScript, and each
// boost's JavaScript once the document is ready.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "address/page_policy.hpp"
#include "state/boost.hpp"

namespace tarnix::address {

extern const std::string_view kBoostsRuntime;

std::vector<state::Boost> matching_boosts(const std::vector<state::Boost>& boosts, std::string_view page_url);
// {id, keys, action, value} per shortcut with keys; ids are "{boost id}:{position}".
nlohmann::json boost_payload_keys(const std::vector<state::Boost>& matching);
std::string boosts_page_script(const std::vector<state::Boost>& matching);
std::vector<std::string> boost_registration_script(const std::vector<state::Boost>& matching);
// The boosts page script, then the registration scripts.
std::vector<std::string> boost_page_script_for(const PagePolicyLock& policy, std::string_view page_url);
// The registration scripts, then each boost's run and check scripts.
std::vector<std::string> boost_apply_script(const PagePolicyLock& policy, std::string_view page_url);

}  // namespace tarnix::address
