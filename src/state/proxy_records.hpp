/*
 * Holds three plain value records and, for each, a table that ties its members to JSON keys. The
 * conversion functions declared at the end go through the generic templates, for which the tables
 * are the description, so a member left out of its table does not take part in the JSON. The
 * structs do not validate their contents: a ProxyConfig becomes a usable endpoint only through
 * proxy_server_url, which can refuse it.
 */
#pragma once
// A workspace's network identity: its upstream proxy, the outcome of the last
// proxy check or egress look-up, and its fingerprint protections.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// The fields may hold anything that fits their types; an empty protocol is read as http by
// proxy_server_url.
struct ProxyConfig {
    std::string protocol;
    std::string host;
    // The initial 0 is not a usable port: proxy_server_url returns an error for it.
    std::uint16_t port = 0;
    // Empty means no login, and the password is then ignored when the endpoint is built.
    std::string username;
    std::string password;  // plain in memory and in both JSON forms
    std::optional<std::string> timezone_manual;
    std::optional<std::string> timezone;

    bool operator==(const ProxyConfig&) const = default;
};

struct ProxyStatus {
    std::optional<std::string> timezone_detected;
    bool override_applied = false;
    std::uint32_t health_errors = 0;
    std::optional<std::string> last_error;
    std::int64_t updated_at = 0;
    std::optional<std::string> connection_ip;
    bool connection_local = false;
    std::optional<std::string> country_detected;
    std::optional<std::string> city_detected;

    // Compares updated_at too, so two checks with the same outcome at different times are not
    // equal.
    bool operator==(const ProxyStatus&) const = default;
};

// A missing flag reads as on: protections are opt-out.
struct Fingerprint {
    bool block_web_rtc = true;
    bool canvas_noise = true;

    bool operator==(const Fingerprint&) const = default;
};

// The specialization must be seen before any code that uses JsonRecord<ProxyConfig>, so it belongs
// in this header, beside the struct.
template <>
struct JsonRecord<ProxyConfig> {
    static constexpr std::string_view name = "ProxyConfig";
    // The quoted keys are the JSON format and do not depend on the member names: a member can be
    // renamed freely, but a changed key no longer matches JSON already written. The two time zones
    // carry json_omit_none and the optional members of ProxyStatus do not, so decide which is
    // wanted when adding one.
    static constexpr auto fields = std::tuple{
        json_field<&ProxyConfig::protocol>("protocol"),
        json_field<&ProxyConfig::host>("host"),
        json_field<&ProxyConfig::port>("port"),
        json_field<&ProxyConfig::username>("username"),
        json_field<&ProxyConfig::password>("password"),
        json_field<&ProxyConfig::timezone_manual>("timezoneManual", json_omit_none),
        json_field<&ProxyConfig::timezone>("timezone", json_omit_none),
    };
};

template <>
struct JsonRecord<ProxyStatus> {
    static constexpr std::string_view name = "ProxyStatus";
    static constexpr auto fields = std::tuple{
        json_field<&ProxyStatus::timezone_detected>("timezoneDetected"),
        json_field<&ProxyStatus::override_applied>("overrideApplied"),
        json_field<&ProxyStatus::health_errors>("healthErrors"),
        json_field<&ProxyStatus::last_error>("lastError"),
        json_field<&ProxyStatus::updated_at>("updatedAt"),
        json_field<&ProxyStatus::connection_ip>("connectionIp"),
        json_field<&ProxyStatus::connection_local>("connectionLocal"),
        json_field<&ProxyStatus::country_detected>("countryDetected"),
        json_field<&ProxyStatus::city_detected>("cityDetected"),
    };
};

template <>
struct JsonRecord<Fingerprint> {
    static constexpr std::string_view name = "Fingerprint";
    // The first key ends in capitals, blockWebRTC, so it cannot be worked out from the member name
    // by a plain camel-case rule.
    static constexpr auto fields = std::tuple{
        json_field<&Fingerprint::block_web_rtc>("blockWebRTC"),
        json_field<&Fingerprint::canvas_noise>("canvasNoise"),
    };
};

nlohmann::json proxy_config_to_json_value(const ProxyConfig& proxy);
void proxy_config_to_json_text(const ProxyConfig& proxy, std::string& out);
[[nodiscard]] Result<ProxyConfig> proxy_config_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<ProxyConfig> proxy_config_from_json_text(std::string_view text);

nlohmann::json proxy_status_to_json_value(const ProxyStatus& status);
void proxy_status_to_json_text(const ProxyStatus& status, std::string& out);
[[nodiscard]] Result<ProxyStatus> proxy_status_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<ProxyStatus> proxy_status_from_json_text(std::string_view text);

nlohmann::json fingerprint_to_json_value(const Fingerprint& fingerprint);
void fingerprint_to_json_text(const Fingerprint& fingerprint, std::string& out);
[[nodiscard]] Result<Fingerprint> fingerprint_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<Fingerprint> fingerprint_from_json_text(std::string_view text);

// The optional forms the workspace readers use: null gives none.
[[nodiscard]] Result<std::optional<ProxyConfig>> optional_proxy_config_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<std::optional<ProxyConfig>> optional_proxy_config_from_json_text(std::string_view text);
[[nodiscard]] Result<std::optional<ProxyStatus>> optional_proxy_status_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<std::optional<ProxyStatus>> optional_proxy_status_from_json_text(std::string_view text);
[[nodiscard]] Result<std::optional<Fingerprint>> optional_fingerprint_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<std::optional<Fingerprint>> optional_fingerprint_from_json_text(std::string_view text);

}  // namespace tarnix::state
