/*
 * Checks how boosts and their shortcuts are written to JSON and read back, as text and as parsed
 * values, including the defaults for absent keys and the exact error texts.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record_forms.hpp"
#include "state/boost.hpp"

using namespace tarnix::state;
using nlohmann::json;

TEST(Boost, RoundTripThroughBothForms) {
    Boost b{"boost_1", "*", kAwkwardText, "body{color:red}\n/* \"x\" */", "alert('\\u2028');\n",
            {{"Ctrl+K", "click", "Search"}, {"F5", "reload-ish", ""}}, true, 1767139200000};
    expect_round_trips(b);
    expect_round_trips(BoostShortcut{"Shift+Space", "js", kAwkwardText});
}

TEST(Boost, StoredDocumentReadsDefaults) {
    auto list = boosts_from_json_text(R"([{"id":"boost_1","origin":"example.com"}])");
    ASSERT_TRUE(list) << list.error().display();
    ASSERT_EQ(list->size(), 1u);
    // Two keys were given; the other fields must come out empty, false or zero rather than fail
    // the read.
    EXPECT_EQ((*list)[0], (Boost{"boost_1", "example.com", "", "", "", {}, false, 0}));
    EXPECT_EQ(boost_shortcut_from_json_value(json::parse(R"({"keys":"Alt+X"})")).value(),
              (BoostShortcut{"Alt+X", "", ""}));
}

TEST(Boost, NullShortcutsFailTheDocument) {
    // An absent `shortcuts` is fine, as in the first element, but an explicit null fails the whole
    // list. Column 38 is the last letter of that null, which fills columns 35 to 38.
    EXPECT_EQ(boosts_from_json_text(R"([{"id":"a"},{"id":"b","shortcuts":null}])").error().display(),
              "invalid type: null, expected a sequence at line 1 column 38");
    // Errors from an already parsed value carry no line and column, since the source text is gone.
    EXPECT_EQ(boost_shortcuts_from_json_value(json::object()).error().display(),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(boost_shortcuts_from_json_value(json::parse(R"([{"keys":"A"},{"keys":1}])")).error().display(),
              "invalid type: integer `1`, expected a string");
}

TEST(Boost, DocumentIsOneArrayInFieldOrder) {
    std::string out;
    boosts_to_json_text({Boost{"boost_1", "a.example", "", "", "", {{"K", "top", ""}}, true, 7}}, out);
    EXPECT_EQ(out, R"([{"id":"boost_1","origin":"a.example","label":"","css":"","js":"",)"
                   R"("shortcuts":[{"keys":"K","action":"top","value":""}],"enabled":true,"createdAt":7}])");
}
