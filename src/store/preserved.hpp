#pragma once
// What the load found unreadable in the database. The save writes these stored
// texts back unchanged while the state still holds what the load put in their
// place, so an unreadable document, workspace `extra` or protected secret is
// never replaced by defaults or an empty value until the user sets a new one.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnix::store {

struct Preserved {
    // The "settings" document that is no JSON object, and the settings the load
    // made in its place (the defaults).
    std::optional<std::string> settings_text;
    nlohmann::json settings_loaded;
    // The "boosts" document that could not be read; the load gave no boosts.
    std::optional<std::string> boosts_text;
    // The protected `aiApiKey` that could not be turned back into text.
    std::optional<std::string> ai_api_key;

    struct Extra {
        std::string stored;  // the column's text as found
        std::string loaded;  // the `extra` the save would have written right after the load
    };
    // By workspace id.
    std::map<std::string, Extra> extras;
    // Protected proxy passwords that could not be read, by workspace id.
    std::map<std::string, std::string> proxy_passwords;

    bool empty() const {
        return !settings_text && !boosts_text && !ai_api_key && extras.empty() && proxy_passwords.empty();
    }
};

}  // namespace tarnix::store
