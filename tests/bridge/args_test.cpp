/*
 * Checks the readers that turn the positional Json arguments of a bridge call into typed values.
 * The required readers give either the value or an error naming the position, while the optional
 * and numeric ones take a wrong type or a missing position as absent and return no value, an empty
 * object or the caller's default. The tests build their own inputs and share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "bridge/args.hpp"

using namespace tarnix::bridge;
using tarnix::ErrorKind;

TEST(BridgeArgs, PositionsPastTheEndReadAsNull) {
    Args args{"a"};
    EXPECT_TRUE(arg_at(args, 1).is_null());
    EXPECT_TRUE(arg_at(args, 1000).is_null());
    EXPECT_EQ(arg_raw(args, 0), "a");
    EXPECT_TRUE(arg_raw(args, 3).is_null());
}

TEST(BridgeArgs, RequiredTextNamesItsPositionFromOne) {
    // Six entries, so n = 1 to 5 cover each kind of non-text value and n = 6 is one past the end,
    // which must fail the same way.
    Args args{"", 1, nullptr, Json::array(), Json::object(), true};
    ASSERT_TRUE(arg_text(args, 0));
    EXPECT_EQ(*arg_text(args, 0), "");  // the empty text is a text
    for (std::size_t n = 1; n <= 6; ++n) {
        auto r = arg_text(args, n);
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error().kind(), ErrorKind::Invalid);
        // Positions count from 0 in code and from 1 in the message: the null at n = 2 is reported
        // as argument 3.
        EXPECT_EQ(r.error().display(), "argument " + std::to_string(n + 1) + " must be text");
    }
}

TEST(BridgeArgs, TabRefChecksWorkspaceBeforeTab) {
    EXPECT_EQ(arg_tab_ref({}).error().display(), "argument 1 must be text");
    EXPECT_EQ(arg_tab_ref({"ws"}).error().display(), "argument 2 must be text");
    EXPECT_EQ(arg_tab_ref({1, 2}).error().display(), "argument 1 must be text");
    auto ok = arg_tab_ref({"ws", "tab", "extra"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->first, "ws");
    EXPECT_EQ(ok->second, "tab");
}

TEST(BridgeArgs, OptionalTextObjectAndFlags) {
    // The checks below address this list by position, so a new entry belongs at the end; 99 stands
    // for an absent argument.
    Args args{"", "x", 5, nullptr, Json{{"k", 1}}, Json::array({1}), true, false, 1, "true"};
    // Unlike arg_text, the optional reader takes an empty text as no value.
    EXPECT_FALSE(arg_opt_text(args, 0));
    EXPECT_EQ(arg_opt_text(args, 1), "x");
    EXPECT_FALSE(arg_opt_text(args, 2));
    EXPECT_FALSE(arg_opt_text(args, 3));
    EXPECT_FALSE(arg_opt_text(args, 99));

    EXPECT_EQ(arg_object(args, 4), (Json{{"k", 1}}));
    EXPECT_EQ(arg_object(args, 5), Json::object());
    EXPECT_EQ(arg_object(args, 99), Json::object());

    // The three boolean readers differ only in what a non-boolean gives: false, true or no value.
    // Nothing is converted, so the number 1 and the text "true" count as non-booleans.
    struct Row {
        std::size_t n;
        bool as_bool;
        bool unless_false;
        std::optional<bool> opt;
    };
    const Row rows[] = {
        {6, true, true, true},    {7, false, false, false}, {8, false, true, std::nullopt},
        {9, false, true, std::nullopt}, {3, false, true, std::nullopt}, {99, false, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(arg_bool(args, row.n), row.as_bool);
        EXPECT_EQ(arg_flag_unless_false(args, row.n), row.unless_false);
        EXPECT_EQ(arg_opt_bool(args, row.n), row.opt);
    }
}

TEST(BridgeArgs, NumbersFallBackToTheMethodsDefault) {
    const auto big = std::numeric_limits<std::uint64_t>::max();
    const auto i64_max = std::numeric_limits<std::int64_t>::max();
    const auto i64_min = std::numeric_limits<std::int64_t>::min();
    struct Row {
        Json value;
        std::int64_t as_int;     // default 500
        std::uint64_t as_uint;   // default 8
        double as_float;         // default 0.5
    };
    const Row rows[] = {
        {-3, -3, 8, -3.0},
        {2.5, 500, 8, 2.5},
        {2.0, 500, 8, 2.0},  // written as a float: not an integer
        {7u, 7, 7, 7.0},
        {0, 0, 0, 0.0},
        {i64_max, i64_max, static_cast<std::uint64_t>(i64_max), static_cast<double>(i64_max)},
        {i64_min, i64_min, 8, static_cast<double>(i64_min)},
        {big, 500, big, static_cast<double>(big)},
        {"0.3", 500, 8, 0.5},
        {true, 500, 8, 0.5},
        {nullptr, 500, 8, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        Args args{row.value};
        // A value outside the target type gives the default and is neither wrapped nor clamped:
        // big is 2^64 - 1, so arg_int gives 500, not -1, and i64_min gives 8 as unsigned.
        EXPECT_EQ(arg_int(args, 0, 500), row.as_int);
        EXPECT_EQ(arg_uint(args, 0, 8), row.as_uint);
        EXPECT_EQ(arg_float(args, 0, 0.5), row.as_float);
    }
    // Parsed from text, as the page's JSON arrives.
    Args parsed = Json::parse(R"([1, -1, 1.0, 18446744073709551615])").get<Args>();
    EXPECT_EQ(arg_int(parsed, 0, 9), 1);
    EXPECT_EQ(arg_int(parsed, 1, 9), -1);
    EXPECT_EQ(arg_int(parsed, 2, 9), 9);
    EXPECT_EQ(arg_int(parsed, 3, 9), 9);
    EXPECT_EQ(arg_uint(parsed, 1, 9u), 9u);
}

TEST(BridgeArgs, ValueToList) {
    EXPECT_TRUE(value_to_list(std::nullopt).empty());
    // An object becomes one entry as a whole; it is not split into its members.
    EXPECT_EQ(value_to_list(Json{{"id", "x"}}), (std::vector<Json>{Json{{"id", "x"}}}));
    EXPECT_EQ(value_to_list(Json(nullptr)).size(), 1u);  // a null value is still a value
}

TEST(BridgeArgs, MemberText) {
    Json o{{"url", "https://a.example/"}, {"workspaceId", 3}};
    EXPECT_EQ(member_text(o, "url"), "https://a.example/");
    EXPECT_FALSE(member_text(o, "workspaceId"));
    EXPECT_FALSE(member_text(o, "missing"));
    EXPECT_FALSE(member_text(Json::array(), "url"));
}
