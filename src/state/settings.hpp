#pragma once
// Application-wide preferences: one schema-less JSON object, keys sorted, every
// reader falling back to its own default.

#include <nlohmann/json.hpp>

namespace tarnix::state {

// Always a JSON object; nlohmann::json keeps its keys in ascending byte order.
using Settings = nlohmann::json;

// A fresh object with exactly the 38 built-in defaults.
Settings default_settings();

// Lays `patch` over `target`: a member whose present and new values are both
// objects is merged one level deep, anything else is replaced whole. No key is
// ever removed; a null is stored as null. A patch that is no object changes nothing.
void merge_settings(Settings& target, const nlohmann::json& patch);

}  // namespace tarnix::state
