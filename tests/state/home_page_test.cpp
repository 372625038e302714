#include <gtest/gtest.h>

#include "state/home_page.hpp"

TEST(HomePage, TrimmedSettingOrTheNewTabPage) {
    struct Row {
        nlohmann::json value;
        const char* expected;
    };
    const Row rows[] = {
        {"https://example.com/", "https://example.com/"},
        {"  https://example.com/ \n", "https://example.com/"},
        {" about:blank ", "about:tbrowser"},
        {"", "about:tbrowser"},
        {"\xE3\x80\x80\xC2\xA0", "about:tbrowser"},  // only Unicode white space
        {42, "about:tbrowser"},
        {nullptr, "about:tbrowser"},
    };
    for (const auto& row : rows) {
        tarnix::state::Settings s = {{"homePage", row.value}};
        EXPECT_EQ(tarnix::state::home_page(s), row.expected) << row.value.dump();
    }
    EXPECT_EQ(tarnix::state::home_page(nlohmann::json::object()), "about:tbrowser");
}
