#pragma once

#include <string>

#include "state/settings.hpp"

namespace tarnix::app {

// The address new tabs open: the `homePage` setting trimmed of white space;
// "about:tbrowser" when it is not text, empty or exactly "about:blank".
std::string home_page(const state::Settings& settings);

}  // namespace tarnix::app
