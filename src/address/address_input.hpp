#pragma once
// What the user types into the address bar becomes one address: the new-tab
// page, an internal page, a web address, or a search on the chosen engine.

#include <string>
#include <string_view>

#include "state/settings.hpp"

namespace tarnix::address {

struct SearchEngine {
    std::string_view id;
    std::string_view name;
    std::string_view host;
    std::string_view path;
    std::string_view query_key;
};

// The engine the `searchEngine` setting names (exact id), else Google.
const SearchEngine& search_engine(const state::Settings& settings);

std::string normalize_address_input(const state::Settings& settings, std::string_view text);
std::string search_url(const state::Settings& settings, std::string_view query);
std::string search_engine_name(const state::Settings& settings);

}  // namespace tarnix::address
