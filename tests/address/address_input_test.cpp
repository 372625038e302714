#include <gtest/gtest.h>

#include <string>

#include "address/address_input.hpp"
#include "state/settings.hpp"

using tarnix::address::normalize_address_input;
using tarnix::address::search_engine_name;
using tarnix::address::search_url;
using tarnix::state::Settings;

namespace {
const std::string google = "https://www.google.com/search?q=";
}

TEST(AddressInput, TypedTextBecomesOneAddress) {
    const Settings settings = tarnix::state::default_settings();
    struct Row {
        const char* typed;
        std::string result;
    };
    const Row rows[] = {
        {"", "about:tbrowser"},
        {" \t\xE3\x80\x80 ", "about:tbrowser"},  // ideographic space is White_Space
        {"about:blank", "about:tbrowser"},
        {"about:tbrowser", "about:tbrowser"},
        {"  about:blank  ", "about:tbrowser"},
        {"ABOUT:BLANK", google + "ABOUT%3ABLANK"},
        {"chrome://settings/privacy", "tarnix://settings/privacy"},
        {"CHROME://Settings", "tarnix://Settings"},
        {"tarnix://history?q=x", "tarnix://history?q=x"},
        {"Tarnix://Downloads#top", "tarnix://Downloads#top"},
        {"chrome://extensions", "tarnix://extensions"},
        {"chrome://flags", google + "chrome%3A%2F%2Fflags"},
        {"tarnix://newtab", google + "tarnix%3A%2F%2Fnewtab"},
        {"chrome://", google + "chrome%3A%2F%2F"},
        {"example.com", "https://example.com/"},
        {"Example.COM/a b", google + "Example.COM%2Fa+b"},
        {"localhost:3000", "http://localhost:3000/"},
        {"LOCALHOST", "http://localhost/"},
        {"192.168.1.1:8080/x", "http://192.168.1.1:8080/x"},
        {"192.168.001.1", google + "192.168.001.1"},
        {"10.0.0.1", "http://10.0.0.1/"},
        {"foo", google + "foo"},
        {"foo.c", google + "foo.c"},
        {"foo.123", google + "foo.123"},
        {"example.com.", google + "example.com."},
        {".example.com", google + ".example.com"},
        {"example.xn--p1ai", "https://example.xn--p1ai/"},
        {"b\xC3\xBC" "cher.example", "https://xn--bcher-kva.example/"},
        {"example.\xD1\x80\xD1\x84", "https://example.xn--p1ai/"},  // Cyrillic top-level label
        {"example.com:99999", google + "example.com%3A99999"},
        {"example.com:", google + "example.com%3A"},
        {"example.com:+8080", google + "example.com%3A%2B8080"},  // accepted as a port, refused by the parser
        {"example.com:8080", "https://example.com:8080/"},
        {"example.com:443/a?b#c", "https://example.com/a?b#c"},
        {"user@example.com", google + "user%40example.com"},
        {"user:pw@example.com", google + "user%3Apw%40example.com"},
        {"[::1]:8080", google + "%5B%3A%3A1%5D%3A8080"},
        {"https://example.com", "https://example.com/"},
        {"HTTPS://EXAMPLE.COM", "https://example.com/"},
        {"http://example.com:80/a/../b", "http://example.com/b"},
        {"view-source:https://example.com", "view-source:https://example.com"},
        {"view-source:file:///c:/", google + "view-source%3Afile%3A%2F%2F%2Fc%3A%2F"},
        {"file:///c:/x", google + "file%3A%2F%2F%2Fc%3A%2Fx"},
        {"mailto:someone@example.com", google + "mailto%3Asomeone%40example.com"},
        {"http://ipc.localhost/", google + "http%3A%2F%2Fipc.localhost%2F"},
        {"asset.localhost", google + "asset.localhost"},
        {"a b&c", google + "a+b%26c"},
        {"what is 1+1?", google + "what+is+1%2B1%3F"},
    };
    for (const auto& r : rows) EXPECT_EQ(normalize_address_input(settings, r.typed), r.result) << "typed: " << r.typed;
}

TEST(AddressInput, SearchAddressesPerEngine) {
    struct Row {
        nlohmann::json engine;
        const char* name;
        const char* url;
    };
    const Row rows[] = {
        {nullptr, "Google", "https://www.google.com/search?q=a+b%26c"},
        {"google", "Google", "https://www.google.com/search?q=a+b%26c"},
        {"bing", "Bing", "https://www.bing.com/search?q=a+b%26c"},
        {"brave", "Brave Search", "https://search.brave.com/search?q=a+b%26c"},
        {"yahoo", "Yahoo", "https://search.yahoo.com/search?p=a+b%26c"},
        {"ecosia", "Ecosia", "https://www.ecosia.org/search?q=a+b%26c"},
        {"yandex", "Yandex", "https://yandex.com/search/?text=a+b%26c"},
        {"startpage", "Startpage", "https://www.startpage.com/search?q=a+b%26c"},
        {"duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q=a+b%26c"},
        {"Bing", "Google", "https://www.google.com/search?q=a+b%26c"},
        {true, "Google", "https://www.google.com/search?q=a+b%26c"},
        {"", "Google", "https://www.google.com/search?q=a+b%26c"},
    };
    for (const auto& r : rows) {
        Settings settings = Settings::object();
        if (!r.engine.is_null()) settings["searchEngine"] = r.engine;
        EXPECT_EQ(search_engine_name(settings), r.name) << r.engine.dump();
        EXPECT_EQ(search_url(settings, "a b&c"), r.url) << r.engine.dump();
    }
    const Settings none = Settings::object();
    EXPECT_EQ(search_url(none, "\xC3\xBC"), "https://www.google.com/search?q=%C3%BC");
    EXPECT_EQ(search_url(none, "*-._~"), "https://www.google.com/search?q=*-._%7E");
    EXPECT_EQ(search_url(none, " x "), "https://www.google.com/search?q=+x+");  // not trimmed
    EXPECT_EQ(search_url(none, "{q}"), "https://www.google.com/search?q=%7Bq%7D");
}
