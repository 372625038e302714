// saveBoost, deleteBoost, toggleBoost, listBoosts and the shield counters.
// Boosts live in the state and every change is published (which stores it);
// the counters are this run's only, under their own lock.

#include <algorithm>

#include "address/shields.hpp"
#include "app/commands/library_commands.hpp"
#include "app/publication/state_publication.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

using nlohmann::json;

// The web origin without one "www.", else the text as given.
std::string stats_key(const std::string& origin) {
    auto key = address::origin_without_www(origin);
    return key ? *key : origin;
}

// The saved fields laid over `base`. Without a `shortcuts` key the base keeps its
// shortcuts; a present value that is not a list of shortcuts, or fields that are no
// object, are refused with the reader's message.
[[nodiscard]] Result<void> apply_boost_fields(state::Boost& base, const json& fields) {
    if (!fields.is_object()) {
        auto refused = TRY(state::boost_shortcuts_from_json_value(json()));
        return {};
    }
    for (auto [key, field] : {std::pair{"origin", &state::Boost::origin}, std::pair{"label", &state::Boost::label},
                              std::pair{"css", &state::Boost::css}, std::pair{"js", &state::Boost::js}}) {
        auto it = fields.find(key);
        if (it != fields.end() && it->is_string()) base.*field = it->get<std::string>();
    }
    if (auto it = fields.find("shortcuts"); it != fields.end()) {
        base.shortcuts = TRY(state::boost_shortcuts_from_json_value(*it));
    }
    if (auto it = fields.find("enabled"); it != fields.end() && it->is_boolean()) base.enabled = it->get<bool>();
    return {};
}

}  // namespace

asio::awaitable<bridge::Answer> AppLibraryCommands::save_boost(json fields) {
    Result<state::Boost> saved;
    {
        auto s = lock_state(*app_);
        auto& boosts = s->boosts;
        auto existing = boosts.end();
        if (fields.is_object())
            if (auto id = fields.find("id"); id != fields.end() && id->is_string())
                existing = std::find_if(boosts.begin(), boosts.end(),
                                        [&](const state::Boost& b) { return b.id == id->get_ref<const std::string&>(); });
        state::Boost base;
        if (existing != boosts.end()) {
            base = *existing;
        } else {
            base.enabled = true;
            base.created_at = clock::now_ms();
        }
        const bool is_new = existing == boosts.end();
        if (auto applied = apply_boost_fields(base, fields); !applied) {
            saved = std::unexpected(std::move(applied).error());
        } else {
            if (is_new) {
                base.id = ids::new_id("boost");
                boosts.push_back(base);
            } else {
                *existing = base;
            }
            saved = std::move(base);
        }
    }
    publish_state(*app_);
    if (!saved) co_return std::unexpected(std::move(saved).error());
    co_return state::boost_to_json_value(*saved);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::delete_boost(std::string boost_id) {
    {
        auto s = lock_state(*app_);
        std::erase_if(s->boosts, [&](const state::Boost& b) { return b.id == boost_id; });
    }
    publish_state(*app_);
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::toggle_boost(std::string boost_id, bool enabled) {
    {
        auto s = lock_state(*app_);
        auto it = std::find_if(s->boosts.begin(), s->boosts.end(), [&](const state::Boost& b) { return b.id == boost_id; });
        if (it != s->boosts.end()) it->enabled = enabled;
    }
    publish_state(*app_);
    co_return json(nullptr);
}

asio::awaitable<bridge::Answer> AppLibraryCommands::list_boosts() {
    std::vector<state::Boost> boosts = lock_state(*app_)->boosts;
    auto out = json::array();
    for (const auto& b : boosts) out.push_back(state::boost_to_json_value(b));
    co_return out;
}

asio::awaitable<bridge::Answer> AppLibraryCommands::get_shield_stats(std::string workspace_id, std::string origin) {
    co_return state::shield_stats_to_json_value(app_->shield_counters().of(workspace_id, stats_key(origin)));
}

asio::awaitable<bridge::Answer> AppLibraryCommands::forget_site_stats(std::string workspace_id, std::string origin) {
    app_->shield_counters().forget(workspace_id, stats_key(origin));
    co_return json(nullptr);
}

}  // namespace tarnix::app
