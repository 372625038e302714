#include "state/home_page.hpp"

#include "util/white_space.hpp"

namespace tarnix::state {

std::string home_page(const Settings& settings) {
    std::string_view page;
    if (auto it = settings.find("homePage"); it != settings.end() && it->is_string()) {
        page = trim_white_space(it->get_ref<const std::string&>());
    }
    if (page.empty() || page == "about:blank") return "about:tbrowser";
    return std::string(page);
}

}  // namespace tarnix::state
