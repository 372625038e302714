/*
 * Checks the JSON forms of bookmarks, history entries, downloads, window placements and content
 * rectangles, and the bookmark lookups. Records are written as text or as a value, then read back
 * or compared with an exact string. The readers differ in strictness: a bookmark fills in absent
 * fields, while placements and rectangles insist on some. Objects and positional arrays are both
 * accepted where the tests show them.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "record_forms.hpp"
#include "state/browsing_records.hpp"
#include "state/window_records.hpp"

using namespace tarnix::state;
using nlohmann::json;

TEST(Bookmark, RoundTripAndDefaults) {
    expect_round_trips(Bookmark{"bm_1", "ws_1", kAwkwardText, "https://a.example/", "Work", true, 5, true, 9});
    // A record with nothing set must survive too, its unset optionals staying unset.
    expect_round_trips(Bookmark{});

    auto only_id = bookmark_from_json_value(json::parse(R"({"id":"bm_1"})"));
    ASSERT_TRUE(only_id);
    EXPECT_EQ(*only_id, (Bookmark{"bm_1", std::nullopt, "", "", std::nullopt, false, 0, false, std::nullopt}));
    // Null means unset for an optional field, but is a type error for a plain string such as the
    // title below.
    EXPECT_FALSE(bookmark_from_json_value(json::parse(R"({"workspaceId":null})")).value().workspace_id);
    EXPECT_EQ(bookmark_from_json_value(json::parse(R"({"title":null})")).error().display(),
              "invalid type: null, expected a string");
    // The array form goes by field order, so the third element is the title; the fields after it
    // may be missing.
    EXPECT_EQ(bookmark_from_json_value(json::parse(R"(["bm_2",null,"t"])")).value().title, "t");

    std::string text;
    bookmark_to_json_text(Bookmark{"b", std::nullopt, "t", "u", std::nullopt, false, 1, false, std::nullopt}, text);
    EXPECT_EQ(text, R"({"id":"b","workspaceId":null,"title":"t","url":"u","folder":null,"showOnBar":false,)"
                    R"("createdAt":1,"readLater":false,"readAt":null})");
}

TEST(Bookmark, Finders) {
    // Both entries share one address, so the lookup by address shows that the earlier one in the
    // list wins.
    std::vector<Bookmark> list = {
        {"bm_1", std::nullopt, "first", "https://a.example/", std::nullopt, false, 0, false, std::nullopt},
        {"bm_2", std::nullopt, "second", "https://a.example/", std::nullopt, false, 0, false, std::nullopt},
    };
    EXPECT_EQ(find_bookmark_by_url(list, "https://a.example/").value().id, "bm_1");
    // Addresses are compared as plain text: a missing final slash or a scheme in capitals is
    // already a different address.
    EXPECT_FALSE(find_bookmark_by_url(list, "https://a.example"));
    EXPECT_FALSE(find_bookmark_by_url(list, "HTTPS://a.example/"));
    EXPECT_EQ(find_bookmark_by_id(list, "bm_2").value().title, "second");
    EXPECT_FALSE(find_bookmark_by_id(list, "BM_2"));
}

TEST(HistoryEntry, BothForms) {
    HistoryEntry h{"hist_42", "ws_1", "https://a.example/", "", 1767139200000};
    expect_forms_agree(h);
    std::string text;
    history_entry_to_json_text(h, text);
    EXPECT_EQ(text, R"({"id":"hist_42","workspaceId":"ws_1","url":"https://a.example/","title":"","visitedAt":1767139200000})");
    EXPECT_EQ(history_entry_to_json_value(h), json::parse(text));
}

TEST(DownloadItem, LiveFieldsAreLeftOutWhenUnset) {
    // The last four initializers are the unset speed, time left and samples, preceded by the unset
    // end time. The end time is still written, as null, while the other three lose their keys.
    DownloadItem stored{"dl_1", "ws_1", "a.zip", "/home/u/Downloads/a.zip", "https://a.example/a.zip",
                        100, 40, "interrupted", 5, std::nullopt, std::nullopt, std::nullopt, {}};
    std::string text;
    download_item_to_json_text(stored, text);
    EXPECT_EQ(text, R"({"id":"dl_1","workspaceId":"ws_1","filename":"a.zip","savePath":"/home/u/Downloads/a.zip",)"
                    R"("url":"https://a.example/a.zip","totalBytes":100,"receivedBytes":40,"state":"interrupted",)"
                    R"("startedAt":5,"endedAt":null})");
    const json value = download_item_to_json_value(stored);
    EXPECT_FALSE(value.contains("bytesPerSecond"));
    EXPECT_FALSE(value.contains("etaSeconds"));
    EXPECT_FALSE(value.contains("speedSamples"));
    EXPECT_TRUE(value["endedAt"].is_null());

    DownloadItem live = stored;
    live.state = "progressing";
    live.bytes_per_second = 1500.5;
    // JSON has no NaN, so a value that is set but not a number is written as null. That differs
    // from an unset one, whose key is left out.
    live.eta_seconds = std::numeric_limits<double>::quiet_NaN();
    live.speed_samples = {1000.0, 2001.0};
    // Leaves just the live item's text to search, and to print on failure.
    text.clear();
    download_item_to_json_text(live, text);
    // The closing brace in the expected piece pins the samples as the last field. Whole numbers
    // keep their ".0" because the samples are doubles.
    EXPECT_NE(text.find(R"("endedAt":null,"bytesPerSecond":1500.5,"etaSeconds":null,"speedSamples":[1000.0,2001.0]})"),
              std::string::npos)
        << text;
    expect_forms_agree(live);
}

TEST(Placement, TextFormAndRequiredFields) {
    Placement p{100, 80, 1380, 900, false};
    EXPECT_EQ(placement_to_json_text(p), R"({"left":100,"top":80,"right":1380,"bottom":900,"maximized":false})");
    EXPECT_EQ(placement_from_json_text(placement_to_json_text(p)).value(), p);
    // Positions stand for left, top, right, bottom and maximized; negative coordinates are valid.
    EXPECT_EQ(placement_from_json_text("[-5, 0, 10, 20, true]").value(), (Placement{-5, 0, 10, 20, true}));
    // Column 43 is the closing brace, the point where it is certain that the field won't come.
    EXPECT_EQ(placement_from_json_text(R"({"left":0,"top":0,"right":800,"bottom":600})").error().display(),
              "missing field `maximized` at line 1 column 43");
    // 2147483648 is one more than a signed 32-bit integer holds; it must be refused, not wrapped
    // to a negative edge.
    EXPECT_FALSE(placement_from_json_text(R"({"left":2147483648,"top":0,"right":1,"bottom":1,"maximized":false})"));
}

TEST(ContentRect, ShapesAndRequiredFields) {
    // Radius 0 and not sliding are the defaults, so the object and the array below can both leave
    // them out.
    const ContentRect plain{10, 20, 300, 200, 0, false};
    EXPECT_EQ(content_rect_from_json_value(json::parse(R"({"x":10,"y":20,"width":300,"height":200})")).value(), plain);
    EXPECT_EQ(content_rect_from_json_value(json::parse("[10, 20, 300, 200]")).value(), plain);
    EXPECT_EQ(content_rect_from_json_text("[10, 20, 300, 200, 8, true]").value(),
              (ContentRect{10, 20, 300, 200, 8, true}));
    // Four elements are enough, as shown above, yet the message names the full count of 6. Three
    // fall short because the height has no default.
    EXPECT_EQ(content_rect_from_json_value(json::parse("[10, 20, 300]")).error().display(),
              "invalid length 3, expected struct ContentRect with 6 elements");
    // A seventh element is an error rather than being ignored.
    EXPECT_FALSE(content_rect_from_json_value(json::parse("[1, 2, 3, 4, 5, true, 7]")));
    EXPECT_EQ(content_rect_from_json_value(json::parse(R"({"x":1,"y":2,"width":3})")).error().display(),
              "missing field `height`");
    // Fractions, negatives and exponents are all read, 3e2 as 300. The radius stays at its default
    // although `sliding` is given, so either can be absent alone.
    EXPECT_EQ(content_rect_from_json_text(R"({"x":1.5,"y":-2,"width":3e2,"height":4,"sliding":true})").value(),
              (ContentRect{1.5, -2, 300, 4, 0, true}));
}

TEST(ContentRect, Lists) {
    // One list may mix arrays and objects. The five-element array sets the radius and leaves out
    // the last field.
    auto rects = content_rects_from_json_value(json::parse(R"([[0,0,10,10,4],{"x":5,"y":5,"width":1,"height":1}])"));
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 2u);
    EXPECT_EQ((*rects)[0].radius, 4);
    EXPECT_EQ(content_rects_from_json_value(json::object()).error().display(), "invalid type: map, expected a sequence");
    // The first rectangle is good, but one bad element fails the whole list.
    EXPECT_EQ(content_rects_from_json_value(json::parse(R"([[0,0,1,1],{"x":null}])")).error().display(),
              "invalid type: null, expected f64");
}
