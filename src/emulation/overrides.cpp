/*
 * Turns the overrides set in `params` into DevTools commands, in a fixed order. A time zone gives
 * one command and a locale two, because page scripts and the Accept-Language header are set
 * separately; with neither, the list is empty.
 */
#include "emulation/overrides.hpp"

#include <nlohmann/json.hpp>

namespace tarnix::emulation {

std::vector<platform::CdpCommand> emulation_overrides(const state::WebviewParams& params) {
    std::vector<platform::CdpCommand> out;
    if (params.timezone) {
        out.push_back({"Emulation.setTimezoneOverride", nlohmann::json({{"timezoneId", *params.timezone}}).dump()});
    }
    if (params.locale) {
        out.push_back({"Emulation.setLocaleOverride", nlohmann::json({{"locale", *params.locale}}).dump()});
        // The user agent itself stays the engine's.
        out.push_back({"Emulation.setUserAgentOverride",
                       nlohmann::ordered_json({{"userAgent", ""}, {"acceptLanguage", *params.locale}}).dump()});
    }
    return out;
}

}  // namespace tarnix::emulation
