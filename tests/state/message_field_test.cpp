#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/message_field.hpp"

using nlohmann::json;

TEST(MessageField, OnlyATextMessageOfAnObjectCounts) {
    const std::pair<json, std::string> rows[] = {
        {{{"status", "fail"}, {"message", "private range"}}, "private range"},
        {{{"message", ""}}, ""},
        {{{"message", 5}}, ""},
        {{{"message", nullptr}}, ""},
        {{{"message", {{"text", "x"}}}}, ""},
        {{{"Message", "x"}}, ""},
        {json::array({"message", "x"}), ""},
        {"message", ""},
        {nullptr, ""},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(tarnix::state::message_field(value), expected);
    }
}
