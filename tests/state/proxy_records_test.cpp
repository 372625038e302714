#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record_forms.hpp"
#include "state/proxy_records.hpp"

using namespace tarnix::state;
using nlohmann::json;

TEST(ProxyRecords, RoundTripThroughBothForms) {
    expect_round_trips(ProxyConfig{"socks5", "[::1]", 1080, "u" + kAwkwardText, "p\"w", "Europe/Paris", "Asia/Tokyo"});
    expect_round_trips(ProxyConfig{});
    expect_round_trips(ProxyStatus{"Europe/Berlin", true, 4294967295u, "timed out", 1767139200000, "203.0.113.9",
                                   true, "DE", "Berlin"});
    expect_round_trips(Fingerprint{false, true});
}

TEST(ProxyRecords, TimezonesAreLeftOutWhenNone) {
    auto empty = proxy_config_from_json_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->timezone_manual);
    EXPECT_FALSE(empty->timezone);
    std::string text;
    proxy_config_to_json_text(*empty, text);
    EXPECT_EQ(text, R"({"protocol":"","host":"","port":0,"username":"","password":""})");
    EXPECT_EQ(proxy_config_to_json_value(*empty), json::parse(text));

    ProxyConfig manual;
    manual.timezone_manual = "Europe/Paris";
    text.clear();
    proxy_config_to_json_text(manual, text);
    EXPECT_EQ(text, R"({"protocol":"","host":"","port":0,"username":"","password":"","timezoneManual":"Europe/Paris"})");
    EXPECT_FALSE(proxy_config_to_json_value(manual).contains("timezone"));

    // Null reads as none too.
    EXPECT_FALSE(proxy_config_from_json_text(R"({"timezone":null})").value().timezone);
}

TEST(ProxyRecords, PortRange) {
    EXPECT_EQ(proxy_config_from_json_text(R"({"port":65535})").value().port, 65535);
    for (const char* bad : {R"({"port":"8080"})", R"({"port":65536})", R"({"port":-1})", R"({"port":8080.0})",
                            R"({"host":null})"}) {
        EXPECT_FALSE(proxy_config_from_json_text(bad)) << bad;
        EXPECT_FALSE(proxy_config_from_json_value(json::parse(bad))) << bad;
    }
    EXPECT_EQ(proxy_config_from_json_text(R"({"Protocol":"http"})").value().protocol, "");
}

TEST(ProxyRecords, FingerprintFlagsDefaultToOn) {
    EXPECT_EQ(fingerprint_from_json_text("{}").value(), (Fingerprint{true, true}));
    EXPECT_EQ(fingerprint_from_json_text(R"({"canvasNoise":false})").value(), (Fingerprint{true, false}));
    EXPECT_EQ(fingerprint_from_json_text("[]").value(), (Fingerprint{true, true}));
    EXPECT_EQ(fingerprint_from_json_value(json::parse("[false]")).value(), (Fingerprint{false, true}));
}

TEST(ProxyRecords, StatusIsWrittenWithAllNineKeys) {
    auto status = proxy_status_from_json_text("{}");
    ASSERT_TRUE(status);
    std::string text;
    proxy_status_to_json_text(*status, text);
    EXPECT_EQ(text,
              R"({"timezoneDetected":null,"overrideApplied":false,"healthErrors":0,"lastError":null,"updatedAt":0,)"
              R"("connectionIp":null,"connectionLocal":false,"countryDetected":null,"cityDetected":null})");
    EXPECT_EQ(proxy_status_from_json_value(json::parse(R"({"healthErrors":4294967296})")).error().display(),
              "invalid value: integer `4294967296`, expected u32");
}

TEST(ProxyRecords, OptionalForms) {
    EXPECT_FALSE(optional_proxy_config_from_json_text("  null ").value());
    EXPECT_EQ(optional_proxy_config_from_json_text("nul").error().display(),
              "EOF while parsing a value at line 1 column 3");
    EXPECT_EQ(optional_proxy_config_from_json_text("nil").error().display(), "expected ident at line 1 column 2");
    EXPECT_EQ(optional_fingerprint_from_json_text("{}").value(), (Fingerprint{true, true}));
    EXPECT_FALSE(optional_proxy_status_from_json_value(json(nullptr)).value());
    EXPECT_EQ(optional_fingerprint_from_json_value(json(3)).error().display(),
              "invalid type: integer `3`, expected struct Fingerprint");
}
