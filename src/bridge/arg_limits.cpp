#include "bridge/arg_limits.hpp"

#include <vector>

#include <fmt/format.h>

#include "bridge/method_table.hpp"
#include "util/try.hpp"

namespace tarnix::bridge {

namespace {

// The limit a text under `key` has (an empty key: a top-level argument or an element).
std::size_t text_limit(std::string_view key) {
    if (key == "url" || key == "origin") return max_address_bytes;
    if (key == "name" || key == "label") return max_name_bytes;
    return max_text_bytes;
}

AppError too_large(std::size_t position, std::string_view what) {
    return AppError::invalid(fmt::format("Argument {} is too large: {}.", position + 1, what));
}

// Walks one argument without recursion; `top_limit` applies to the argument itself
// when it is text, `total_limit` to all of it.
[[nodiscard]] Result<void> check_one(const Json& root, std::size_t position, std::size_t top_limit, std::size_t total_limit) {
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
        if (bytes > total_limit)
            return std::unexpected(too_large(position, fmt::format("it may hold at most {} bytes", total_limit)));
    }
    return {};
}

}  // namespace

Result<void> check_argument_limits(const Method& method, const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A method's own entries come first; the unused ones after them hold the general limits.
        ArgLimit limit{i};
        for (const ArgLimit& own : method.limits) {
            if (own.index == i) {
                limit = own;
                break;
            }
        }
        TRY(check_one(args[i], i, limit.text, limit.total));
    }
    return {};
}

}  // namespace tarnix::bridge
