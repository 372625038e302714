#pragma once

#include <string>

#include "state/settings.hpp"

namespace tarnix::state {

// The address new tabs open: the `homePage` setting trimmed of white space;
// "about:tbrowser" when it is not text, empty or exactly "about:blank".
std::string home_page(const Settings& settings);

}  // namespace tarnix::state
