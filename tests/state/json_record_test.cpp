// The field-table framework on records of its own: the documented example, the
// write flags and the object-only shape.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"

using namespace tarnix::state;
using nlohmann::json;

namespace {

struct Point {
    std::int32_t x = 0;
    std::optional<std::string> label;
    std::vector<double> samples;
    bool operator==(const Point&) const = default;
};

struct Settled {
    std::string name = "default";
    std::optional<std::int64_t> at;
    bool operator==(const Settled&) const = default;
};

struct Bag {
    std::uint8_t n = 0;
    std::map<std::string, json> extra;
    bool operator==(const Bag&) const = default;
};

}  // namespace

template <>
struct tarnix::state::JsonRecord<Point> {
    static constexpr std::string_view name = "Point";
    static constexpr auto fields = std::tuple{
        json_field<&Point::x>("x", json_required),
        json_field<&Point::label>("label"),
        json_field<&Point::samples>("samples", json_omit_empty),
    };
};

template <>
struct tarnix::state::JsonRecord<Settled> {
    static constexpr std::string_view name = "Settled";
    static constexpr bool object_only = true;
    static constexpr auto fields = std::tuple{
        json_field<&Settled::name>("name"),
        json_field<&Settled::at>("at", json_omit_none),
    };
};

template <>
struct tarnix::state::JsonRecord<Bag> {
    static constexpr std::string_view name = "Bag";
    static constexpr auto extra = &Bag::extra;
    static constexpr auto fields = std::tuple{json_field<&Bag::n>("n")};
};

TEST(JsonRecordFramework, DocumentedExample) {
    EXPECT_EQ(to_text(Point{1, {}, {}}), R"({"x":1,"label":null})");
    EXPECT_EQ(to_text(Point{1, "a", {0.5}}), R"({"x":1,"label":"a","samples":[0.5]})");
    EXPECT_EQ(from_text<Point>(R"({"x":"1"})").error().display(),
              "invalid type: string \"1\", expected i32 at line 1 column 8");
    EXPECT_EQ(from_value<Point>(json::array()).error().display(),
              "invalid length 0, expected struct Point with 3 elements");
    EXPECT_EQ(from_text<Point>("[7]").value(), (Point{7, {}, {}}));
}

TEST(JsonRecordFramework, DefaultsComeFromTheMemberInitialisers) {
    EXPECT_EQ(from_text<Settled>("{}").value(), (Settled{"default", {}}));
    EXPECT_EQ(to_text(Settled{}), R"({"name":"default"})");
    EXPECT_EQ(to_text(Settled{"n", 5}), R"({"name":"n","at":5})");
    EXPECT_EQ(from_text<Settled>("[]").error().display(),
              "invalid type: sequence, expected struct Settled at line 1 column 0");
    EXPECT_EQ(from_value<Settled>(json::array()).error().display(), "invalid type: sequence, expected struct Settled");
}

TEST(JsonRecordFramework, ExtraKeysAreKeptFromBothForms) {
    const std::string text = R"({"z":[1,{"b":null}],"n":200,"a":"x"})";
    auto from_text_form = from_text<Bag>(text);
    ASSERT_TRUE(from_text_form);
    EXPECT_EQ(to_text(*from_text_form), R"({"n":200,"a":"x","z":[1,{"b":null}]})");
    EXPECT_EQ(from_value<Bag>(json::parse(text)).value(), *from_text_form);
    EXPECT_EQ(from_text<Bag>(R"({"n":256})").error().display(),
              "invalid value: integer `256`, expected u8 at line 1 column 8");
}

TEST(JsonRecordFramework, ListsOfRecords) {
    const std::vector<Point> points = {{1, {}, {}}, {2, "b", {1e21}}};
    const std::string text = to_text(points);
    EXPECT_EQ(text, R"([{"x":1,"label":null},{"x":2,"label":"b","samples":[1e+21]}])");
    EXPECT_EQ(from_text<std::vector<Point>>(text).value(), points);
    EXPECT_EQ(from_value<std::vector<Point>>(to_value(points)).value(), points);
}
