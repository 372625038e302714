#pragma once
// Checks shared by the record tests: both JSON forms agree, the text form is the
// library's compact text of the same document, and both read back to the record.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"

template <class T>
void expect_forms_agree(const T& rec) {
    using namespace tarnix::state;
    const std::string text = to_text(rec);
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);
    EXPECT_EQ(nlohmann::json::parse(text), to_value(rec));
}

template <class T>
void expect_round_trips(const T& rec) {
    using namespace tarnix::state;
    expect_forms_agree(rec);
    const std::string text = to_text(rec);
    auto from_text_form = from_text<T>(text);
    ASSERT_TRUE(from_text_form) << from_text_form.error().display();
    EXPECT_EQ(*from_text_form, rec);
    auto from_value_form = from_value<T>(to_value(rec));
    ASSERT_TRUE(from_value_form) << from_value_form.error().display();
    EXPECT_EQ(*from_value_form, rec);
}

// Texts that need every escape, non-ASCII letters and an emoji.
inline const std::string kAwkwardText = "q\"b\\s/ \b\f\n\r\t\x01\x1f\x7f é € 😀 \u2028";
