#include "bridge/arg_limits.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

namespace tarnix::bridge {

namespace {

struct Position {
    std::string_view method;
    std::size_t index;  // 0-based
};

// Positional arguments that are addresses.
constexpr std::array address_positions{
    Position{"navGo", 0},          Position{"openExternal", 0},       Position{"removeSiteHistory", 1},
    Position{"getShieldStats", 1}, Position{"getShieldRules", 1},     Position{"setSiteShieldRules", 1},
    Position{"resetSiteShield", 1}, Position{"setSitePermission", 1}, Position{"forgetSite", 1},
};

bool is_address_position(std::string_view method, std::size_t index) {
    return std::ranges::any_of(address_positions,
                               [&](const Position& p) { return p.method == method && p.index == index; });
}

// The limit a text under `key` has (an empty key: a top-level argument or an element).
std::size_t text_limit(std::string_view key) {
    if (key == "url" || key == "origin") return max_address_bytes;
    if (key == "name" || key == "label") return max_name_bytes;
    return max_text_bytes;
}

AppError too_large(std::size_t position, std::string_view what) {
    return AppError::invalid(fmt::format("Argument {} is too large: {}.", position + 1, what));
}

// Walks one argument without recursion; `top_limit` applies to the argument itself when it is text.
Result<void> check_one(const Json& root, std::size_t position, std::size_t top_limit) {
    struct Item {
        const Json* value;
        std::size_t depth;
        std::size_t limit;
    };
    std::vector<Item> pending{{&root, 0, top_limit}};
    std::size_t bytes = 0;
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        const Json& v = *item.value;
        bytes += 8;
        if (v.is_string()) {
            const auto size = v.get_ref<const std::string&>().size();
            if (size > item.limit)
                return std::unexpected(too_large(position, fmt::format("a text may be at most {} bytes", item.limit)));
            bytes += size;
        } else if (v.is_array() || v.is_object()) {
            if (item.depth + 1 > max_argument_depth)
                return std::unexpected(
                    too_large(position, fmt::format("it may nest at most {} levels", max_argument_depth)));
            if (v.is_array()) {
                for (const auto& e : v) pending.push_back({&e, item.depth + 1, max_text_bytes});
            } else {
                for (const auto& [key, e] : v.items()) {
                    bytes += key.size();
                    pending.push_back({&e, item.depth + 1, text_limit(key)});
                }
            }
        }
        if (bytes > max_argument_bytes)
            return std::unexpected(too_large(position, fmt::format("it may hold at most {} bytes", max_argument_bytes)));
    }
    return {};
}

}  // namespace

Result<void> check_argument_limits(std::string_view method, const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t limit = is_address_position(method, i) ? max_address_bytes : max_text_bytes;
        if (auto r = check_one(args[i], i, limit); !r) return r;
    }
    return {};
}

}  // namespace tarnix::bridge
