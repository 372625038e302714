#pragma once

#include <string>
#include <string_view>

#include "state/tab.hpp"

namespace tarnix::state {

// A fresh tab of the workspace at `address` (taken unchanged): a new id, the
// title of the page it shows, every flag off, last active now.
Tab new_tab(std::string_view workspace_id, std::string_view address);

}  // namespace tarnix::state
