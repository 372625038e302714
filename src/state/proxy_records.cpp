/*
 * Gives each record a set of plain functions over the generic JSON templates: one pair writes a
 * JSON value or text, the other reads them back. The bodies hold no field names; those stand in
 * the JsonRecord tables beside the structs, so a new field needs a table row there and no change
 * here. The writers return no error, while the readers return a Result that the caller has to
 * check.
 */
#include "state/proxy_records.hpp"

namespace tarnix::state {

nlohmann::json proxy_config_to_json_value(const ProxyConfig& proxy) { return to_value(proxy); }
void proxy_config_to_json_text(const ProxyConfig& proxy, std::string& out) { to_text(proxy, out); }
Result<ProxyConfig> proxy_config_from_json_value(const nlohmann::json& value) {
    return from_value<ProxyConfig>(value);
}
Result<ProxyConfig> proxy_config_from_json_text(std::string_view text) { return from_text<ProxyConfig>(text); }

nlohmann::json proxy_status_to_json_value(const ProxyStatus& status) { return to_value(status); }
void proxy_status_to_json_text(const ProxyStatus& status, std::string& out) { to_text(status, out); }
Result<ProxyStatus> proxy_status_from_json_value(const nlohmann::json& value) {
    return from_value<ProxyStatus>(value);
}
Result<ProxyStatus> proxy_status_from_json_text(std::string_view text) { return from_text<ProxyStatus>(text); }

nlohmann::json fingerprint_to_json_value(const Fingerprint& fingerprint) { return to_value(fingerprint); }
void fingerprint_to_json_text(const Fingerprint& fingerprint, std::string& out) { to_text(fingerprint, out); }
Result<Fingerprint> fingerprint_from_json_value(const nlohmann::json& value) {
    return from_value<Fingerprint>(value);
}
Result<Fingerprint> fingerprint_from_json_text(std::string_view text) { return from_text<Fingerprint>(text); }

// The optional is part of the type asked of the template, so the caller can tell three outcomes
// apart: an error, a successful read of none, and a record. The plain reader above has only the
// error and the record.
Result<std::optional<ProxyConfig>> optional_proxy_config_from_json_value(const nlohmann::json& value) {
    return from_value<std::optional<ProxyConfig>>(value);
}
Result<std::optional<ProxyConfig>> optional_proxy_config_from_json_text(std::string_view text) {
    return from_text<std::optional<ProxyConfig>>(text);
}
Result<std::optional<ProxyStatus>> optional_proxy_status_from_json_value(const nlohmann::json& value) {
    return from_value<std::optional<ProxyStatus>>(value);
}
Result<std::optional<ProxyStatus>> optional_proxy_status_from_json_text(std::string_view text) {
    return from_text<std::optional<ProxyStatus>>(text);
}
Result<std::optional<Fingerprint>> optional_fingerprint_from_json_value(const nlohmann::json& value) {
    return from_value<std::optional<Fingerprint>>(value);
}
Result<std::optional<Fingerprint>> optional_fingerprint_from_json_text(std::string_view text) {
    return from_text<std::optional<Fingerprint>>(text);
}

}  // namespace tarnix::state
