// The common reading rules: error texts and positions, checked exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/json_reader.hpp"
#include "state/json_record.hpp"
#include "state/small_records.hpp"
#include "state/tab.hpp"
#include "state/window_records.hpp"
#include "state/workspace.hpp"

using namespace tarnix::state;
using nlohmann::json;

namespace {

template <class T>
std::string text_outcome(std::string_view text) {
    auto r = from_text<T>(text);
    return r ? "ok" : r.error().display();
}

template <class T>
std::string value_outcome(const json& value) {
    auto r = from_value<T>(value);
    return r ? "ok" : r.error().display();
}

struct Case {
    const char* what;
    std::function<std::string(std::string_view)> read;
    std::string input;
    std::string expected;
};

const auto tab = text_outcome<Tab>;
const auto tabs = text_outcome<std::vector<Tab>>;
const auto group = text_outcome<TabGroup>;
const auto rect = text_outcome<ContentRect>;
const auto placement = text_outcome<Placement>;
const auto proxy = text_outcome<ProxyConfig>;
const auto workspace = text_outcome<Workspace>;
const auto any = [](std::string_view t) {
    auto r = parse_json_text(t);
    return r ? std::string("ok") : r.error().display();
};
const auto pair = [](std::string_view t) {
    auto r = parse_number_pair(t);
    return r ? std::string("ok") : r.error().display();
};

}  // namespace

TEST(JsonTextReader, ErrorTextsAndPositions) {
    const Case cases[] = {
        // Syntax.
        {"empty input", tab, "", "EOF while parsing a value at line 1 column 0"},
        {"only blanks", tab, "   ", "EOF while parsing a value at line 1 column 3"},
        {"open object", tab, "{", "EOF while parsing an object at line 1 column 1"},
        {"key without colon at end", tab, R"({"id")", "EOF while parsing an object at line 1 column 5"},
        {"no value after colon", tab, R"({"id":)", "EOF while parsing a value at line 1 column 6"},
        {"unclosed object", tab, R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
        {"nothing after comma", tab, R"({"id":"a",)", "EOF while parsing a value at line 1 column 10"},
        {"trailing comma in object", tab, R"({"id":"a",})", "trailing comma at line 1 column 11"},
        {"missing comma", tab, R"({"id":"a" "b"})", "expected `,` or `}` at line 1 column 11"},
        {"missing colon", tab, R"({"id" "a"})", "expected `:` at line 1 column 7"},
        {"number key", tab, "{1:2}", "key must be a string at line 1 column 2"},
        {"leading comma", tab, "{,}", "key must be a string at line 1 column 2"},
        {"trailing characters", tab, R"({"id":"a"} x)", "trailing characters at line 1 column 12"},
        {"bad escape", tab, R"({"id":"a\q"})", "invalid escape at line 1 column 10"},
        {"bad hex escape", tab, R"({"id":"a\u12g4"})", "invalid escape at line 1 column 14"},
        {"leading surrogate alone", tab, R"({"id":"a\ud800x"})", "unexpected end of hex escape at line 1 column 15"},
        {"leading surrogate and no trailing one", tab, R"({"id":"a\ud800\u0041"})",
         "lone leading surrogate in hex escape at line 1 column 20"},
        {"trailing surrogate first", tab, R"({"id":"a\udc00"})",
         "lone leading surrogate in hex escape at line 1 column 14"},
        {"unclosed string", tab, R"({"id":"ab)", "EOF while parsing a string at line 1 column 9"},
        {"raw tab in string", tab, "{\"id\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
        {"invalid UTF-8", tab, "{\"id\":\"a\xC3(\"}", "invalid unicode code point at line 1 column 9"},
        {"leading zero", tab, R"({"lastActiveAt":01})", "invalid number at line 1 column 18"},
        {"no fraction digits", tab, R"({"lastActiveAt":1.})", "invalid number at line 1 column 19"},
        {"no exponent digits", tab, R"({"lastActiveAt":1e+})", "invalid number at line 1 column 20"},
        {"lone minus", tab, R"({"lastActiveAt":-})", "invalid number at line 1 column 18"},
        {"plus sign", tab, R"({"lastActiveAt":+1})", "expected value at line 1 column 17"},
        {"huge number", tab, R"({"lastActiveAt":1e400})", "number out of range at line 1 column 21"},
        {"literal cut short", workspace, R"({"proxy": nul})", "expected ident at line 1 column 14"},
        {"literal at end of input", workspace, R"({"proxy": n)", "EOF while parsing a value at line 1 column 11"},
        // Skipped values are checked as strictly as read ones.
        {"skipped array with trailing comma", tab, R"({"zz":[1,]})", "expected value at line 1 column 10"},
        {"skipped object with trailing comma", tab, R"({"zz":{"a":1,}})", "key must be a string at line 1 column 14"},
        {"skipped array without comma", tab, R"({"zz":[1 2]})", "expected `,` or `]` at line 1 column 10"},
        {"raw tab in a skipped string", tab, "{\"zz\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        {"skipped unclosed array", tab, R"({"zz":[)", "EOF while parsing a list at line 1 column 7"},
        {"lines are counted", tab, "\n\n  {\"title\":\n 5}", "invalid type: integer `5`, expected a string at line 4 column 2"},
        // Lists.
        {"trailing comma in list", tabs, R"([{"id":"a"},])", "trailing comma at line 1 column 13"},
        {"list without comma", tabs, R"([{"id":"a"} {"id":"b"}])", "expected `,` or `]` at line 1 column 13"},
        {"list given null", tabs, "null", "invalid type: null, expected a sequence at line 1 column 4"},
        {"list given an object", tabs, "{}", "invalid type: map, expected a sequence at line 1 column 0"},
        {"open list", tabs, "[", "EOF while parsing a list at line 1 column 1"},
        {"bad third element fails the list", tabs, R"([{"id":"a"},{"id":"b"},{"muted":"x"}])",
         "invalid type: string \"x\", expected a boolean at line 1 column 35"},
        // Field types.
        {"text given null", tab, R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
        {"text given a list", tab, R"({"title" : [1]})", "invalid type: sequence, expected a string at line 1 column 11"},
        {"text given an object", tab, R"({"title":{"a":1}})", "invalid type: map, expected a string at line 1 column 9"},
        {"optional text given a number", tab, R"({"favicon":5})",
         "invalid type: integer `5`, expected a string at line 1 column 12"},
        {"time with a fraction", tab, R"({"lastActiveAt":1.5})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 19"},
        {"time with an exponent", tab, R"({"lastActiveAt":1e3})",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 19"},
        {"time past the signed range", tab, R"({"lastActiveAt":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 35"},
        {"time past the unsigned range", tab, R"({"lastActiveAt":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected i64 at line 1 column 36"},
        {"flag given a number", tab, R"({"pinned":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
        {"flag given text", tab, R"({"pinned":"true"})",
         "invalid type: string \"true\", expected a boolean at line 1 column 16"},
        {"port given text", proxy, R"({"port":"8080"})", "invalid type: string \"8080\", expected u16 at line 1 column 14"},
        {"port too large", proxy, R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
        {"port negative", proxy, R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
        {"port with a fraction", proxy, R"({"port":8080.0})",
         "invalid type: floating point `8080.0`, expected u16 at line 1 column 14"},
        {"coordinate past i32", placement, R"({"left":-2147483649})",
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 19"},
        {"number given null", rect, R"({"x":null})", "invalid type: null, expected f64 at line 1 column 9"},
        {"escapes in a found string", tab, R"("a\u000ab\u0001\"é\u00a0\u0301\u200b\u00ad'x\u007f\u0000\t")",
         R"(invalid type: string "a\nb\u{1}\"é\u{a0}\u{301}\u{200b}\u{ad}'x\u{7f}\0\t", expected struct Tab at line 1 column 60)"},
        // Records.
        {"duplicate field", tab, R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        {"duplicate field with blanks", tab, R"({"id":"a" ,  "id" :"b"})", "duplicate field `id` at line 1 column 18"},
        {"duplicate workspace field", workspace, R"({"name":"a","name":"b"})",
         "duplicate field `name` at line 1 column 18"},
        {"missing required field", rect, R"({"x":1,"y":2,"width":3})", "missing field `height` at line 1 column 23"},
        {"missing placement flag", placement, R"({"left":0,"top":0,"right":800,"bottom":600})",
         "missing field `maximized` at line 1 column 43"},
        {"short array for required fields", rect, "[1, 2, 3]",
         "invalid length 3, expected struct ContentRect with 6 elements at line 1 column 9"},
        {"empty array for required fields", rect, "[]",
         "invalid length 0, expected struct ContentRect with 6 elements at line 1 column 2"},
        {"short placement array", placement, "[1,2,3,4]",
         "invalid length 4, expected struct Placement with 5 elements at line 1 column 9"},
        {"long array", rect, "[10,20,300,200,8,true,1]", "trailing characters at line 1 column 23"},
        {"long group array", group, R"(["a","b","c","d",true,5])", "trailing characters at line 1 column 23"},
        {"record given text", tab, R"("abc")", "invalid type: string \"abc\", expected struct Tab at line 1 column 5"},
        {"record given a number", tab, "-3", "invalid type: integer `-3`, expected struct Tab at line 1 column 2"},
        {"record given null", tab, "null", "invalid type: null, expected struct Tab at line 1 column 4"},
        {"workspace given an array", workspace, "[]",
         "invalid type: sequence, expected struct Workspace at line 1 column 0"},
        {"nested record field", workspace, R"({"proxy":{"port":70000}})",
         "invalid value: integer `70000`, expected u16 at line 1 column 22"},
        // Number pairs.
        {"pair of one", pair, "[320]", "invalid length 1, expected an array of length 2 at line 1 column 5"},
        {"pair of three", pair, "[1, 2, 3]", "trailing characters at line 1 column 8"},
        {"pair of nothing", pair, "", "EOF while parsing a value at line 1 column 0"},
        {"pair given an object", pair, "{}", "invalid type: map, expected an array of length 2 at line 1 column 0"},
        {"pair with text", pair, R"(["a", 1])", "invalid type: string \"a\", expected f64 at line 1 column 4"},
        {"pair with something after", pair, "[1, 2] x", "trailing characters at line 1 column 8"},
        // Plain values.
        {"value with trailing comma", any, "[1,]", "trailing comma at line 1 column 4"},
        {"two values", any, "1 2", "trailing characters at line 1 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.what << ": " << c.input;
}

TEST(JsonTextReader, NestingLimitIs127Levels) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(any(nested(127)), "ok");
    EXPECT_EQ(any(nested(128)), "recursion limit exceeded at line 1 column 128");
    // A record and its field count as levels too, kept and skipped values alike.
    EXPECT_EQ(workspace(R"({"zz":)" + nested(126) + "}"), "ok");
    EXPECT_EQ(workspace(R"({"zz":)" + nested(127) + "}"), "recursion limit exceeded at line 1 column 133");
    EXPECT_EQ(tab(R"({"zz":)" + nested(127) + "}"), "recursion limit exceeded at line 1 column 133");
    std::string deep_object = R"({"linkedProfile":)";
    for (int i = 0; i < 127; ++i) deep_object += R"({"a":)";
    deep_object += "1" + std::string(128, '}');
    EXPECT_EQ(workspace(deep_object), "recursion limit exceeded at line 1 column 648");
}

TEST(JsonTextReader, SkippedValuesAreNotRead) {
    // Unknown keys of any kind pass, even numbers no field could hold.
    auto t = from_text<Tab>(R"({"zz":1e400,"yy":"\ud800","xx":{"a":[true,null]},"Title":"x","id":"t"})");
    ASSERT_TRUE(t) << t.error().display();
    EXPECT_EQ(t->id, "t");
    EXPECT_EQ(t->title, "");
    // A skipped key twice is no error.
    EXPECT_TRUE(from_text<Tab>(R"({"x":1,"x":2})"));
}

TEST(JsonTextReader, ParsedValues) {
    auto v = parse_json_text(R"( {"b":[1,-2,2.5,"\u00e9\ud83d\ude00"],"a":{"a":1,"a":2},"n":null} )");
    ASSERT_TRUE(v) << v.error().display();
    EXPECT_EQ(*v, json::parse(R"({"a":{"a":2},"b":[1,-2,2.5,"é😀"],"n":null})"));
    EXPECT_TRUE((*v)["b"][0].is_number_unsigned());
    EXPECT_TRUE((*v)["b"][1].is_number_integer());
    auto big = parse_json_text("123456789012345678901234567890");
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->is_number_float());
}

TEST(JsonValueReader, ErrorTexts) {
    struct VCase {
        const char* what;
        std::function<std::string(const json&)> read;
        json input;
        std::string expected;
    };
    const VCase cases[] = {
        {"text given null", value_outcome<Tab>, json::parse(R"({"title":null})"), "invalid type: null, expected a string"},
        // Keys of a value are read in sorted order: `id` before `title`.
        {"first bad key in key order", value_outcome<Tab>, json::parse(R"({"title":null,"id":5})"),
         "invalid type: integer `5`, expected a string"},
        {"array element", value_outcome<Tab>, json::parse("[1]"), "invalid type: integer `1`, expected a string"},
        {"long array", value_outcome<Tab>,
         json::parse(R"(["a","b","c","d","e",false,false,false,false,null,false,false,5,6])"),
         "invalid length 14, expected fewer elements in array"},
        {"time with a fraction", value_outcome<Tab>, json::parse(R"({"lastActiveAt":1.5})"),
         "invalid type: floating point `1.5`, expected i64"},
        {"time with an exponent", value_outcome<Tab>, json::parse(R"({"lastActiveAt":1e3})"),
         "invalid type: floating point `1000.0`, expected i64"},
        {"record given text", value_outcome<Tab>, json("abc"), "invalid type: string \"abc\", expected struct Tab"},
        {"record given a flag", value_outcome<Tab>, json(true), "invalid type: boolean `true`, expected struct Tab"},
        {"short array", value_outcome<ContentRect>, json::parse("[1,2,3]"),
         "invalid length 3, expected struct ContentRect with 6 elements"},
        {"missing field", value_outcome<ContentRect>, json::parse(R"({"x":1})"), "missing field `y`"},
        {"seven elements", value_outcome<ContentRect>, json::parse("[1,2,3,4,5,true,7]"),
         "invalid length 7, expected fewer elements in array"},
        {"workspace given an array", value_outcome<Workspace>, json::array(),
         "invalid type: sequence, expected struct Workspace"},
        {"port too large", value_outcome<ProxyConfig>, json::parse(R"({"port":70000})"),
         "invalid value: integer `70000`, expected u16"},
        {"port negative", value_outcome<ProxyConfig>, json::parse(R"({"port":-1})"),
         "invalid value: integer `-1`, expected u16"},
        {"list given a map", value_outcome<std::vector<Tab>>, json::object(), "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.expected) << c.what;
}

TEST(JsonReader, ErrorsAreJsonAppErrors) {
    auto text = from_text<Tab>(R"({"title":null})");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), tarnix::ErrorKind::Json);
    const auto* detail = text.error().wrapped<tarnix::JsonError>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->message, "invalid type: null, expected a string");
    EXPECT_EQ(detail->line, 1u);
    EXPECT_EQ(detail->column, 13u);

    auto value = from_value<Tab>(json::parse(R"({"title":null})"));
    ASSERT_FALSE(value);
    const auto* plain = value.error().wrapped<tarnix::JsonError>();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->line.has_value());
}

TEST(JsonTexts, FloatsShowShortestDigitsWithoutExponent) {
    const std::pair<double, const char*> rows[] = {
        {1.5, "1.5"},      {1000.0, "1000.0"}, {-0.0, "-0.0"},       {0.0001, "0.0001"},
        {1e-7, "0.0000001"}, {1e21, "1000000000000000000000.0"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [v, text] : rows) EXPECT_EQ(format_float_plain(v), text);
}
