// Small records that are only written, and the text and identifier helpers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/small_records.hpp"
#include "state/json_writer.hpp"
#include "state/text_helpers.hpp"

using namespace tarnix::state;
using nlohmann::json;

TEST(SmallRecords, WrittenWithEveryKeyInOrder) {
    // Counters at zero are still written, so a reader finds all four keys.
    EXPECT_EQ(to_text(ShieldStats{}),
              R"({"videosBlocked":0,"scriptsBlocked":0,"httpsUpgrades":0,"thirdPartyCookiesBlocked":0})");
    EXPECT_EQ(to_text(KeyCombo{"K", true, false, true}), R"({"key":"K","ctrl":true,"shift":false,"alt":true})");
    // The empty braces stand for unset optionals; in the text below they become null and keep
    // their keys.
    ImportableProfile p{"chrome", "Google Chrome", "/home/u/.config/google-chrome/Default", "Default", {}, 12, true,
                        {}, {}, {}};
    EXPECT_EQ(to_text(p),
              R"({"browser":"chrome","displayName":"Google Chrome","profileDir":"/home/u/.config/google-chrome/Default",)"
              R"("profileName":"Default","profileLabel":null,"bookmarkCount":12,"hasHistory":true,)"
              R"("accountName":null,"accountEmail":null,"accountAvatar":null})");
    EXPECT_EQ(to_value(p), json::parse(to_text(p)));
}

TEST(NumberPair, ReadsTwoNumbers) {
    // Blanks around the array and after the comma are accepted, and whole numbers mix with
    // fractions.
    auto r = parse_number_pair(" [320, 240.5] ");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->first, 320.0);
    EXPECT_EQ(r->second, 240.5);
    auto negative = parse_number_pair("[-1,1e2]");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->first, -1.0);
    EXPECT_EQ(negative->second, 100.0);
}

TEST(FindExtension, MatchesTextIdsOnlyAndHandsBackTheEntry) {
    // The search has to pass over an entry that is no object and one whose id is the number 5. Two
    // entries then match the text "5", and the first of them, at index 2, is the answer.
    json list = json::parse(R"([7, {"storeId": 5}, {"name":"a","storeId":"5"}, {"name":"b","storeId":"5"}])");
    json* found = find_extension_ref_by_store_id(list, "5");
    ASSERT_NE(found, nullptr);
    // The result points into the list itself, not at a copy, so the change made through it shows
    // up in `list`. Such a pointer holds only while the list keeps its elements in place.
    EXPECT_EQ(found, &list[2]);
    (*found)["enabled"] = false;
    EXPECT_EQ(list[2]["enabled"], false);
    EXPECT_EQ(find_extension_ref_by_store_id(list, "6"), nullptr);

    // The numeric id 1 comes first but doesn't match the text "1", so the second entry is found.
    std::vector<json> entries = {json::parse(R"({"storeId": 1})"), json::parse(R"({"storeId":"1","n":2})")};
    auto by_id = find_extension_by_store_id(entries, "1");
    ASSERT_TRUE(by_id);
    EXPECT_EQ((*by_id)["n"], 2);

    // Paths are compared as written: "/ext/a" differs from the first in case and from the second
    // by the final slash.
    std::vector<json> unpacked = {json::parse(R"({"path":"/ext/A"})"), json::parse(R"({"path":"/ext/a/"})")};
    EXPECT_FALSE(find_extension_by_path(unpacked, "/ext/a"));
    EXPECT_FALSE(find_extension_by_path(unpacked, "/ext/A/"));
    EXPECT_TRUE(find_extension_by_path(unpacked, "/ext/A"));
}

TEST(TextHelpers, Encoders) {
    const std::uint8_t bytes[] = {0x00, 0x1f, 0xff};
    // Each half byte becomes a letter from a (0) to p (15), high half first: 0x00 gives "aa", 0x1f
    // "bp" and 0xff "pp".
    EXPECT_EQ(encode_extension_id(bytes), "aabppp");
    const std::uint8_t hex[] = {0x00, 0x0a, 0xff};
    // Small bytes keep their leading zero, 0x0a giving "0a", so the length is twice the byte
    // count.
    EXPECT_EQ(hex_encode(hex), "000aff");
    EXPECT_EQ(hex_encode({}), "");
}

TEST(TextHelpers, SanitizeIdentifierCountsCharactersNotBytes) {
    EXPECT_EQ(sanitize_identifier("1.2 beta/3"), "1.2_beta_3");
    // The accented letter takes two bytes but yields one underscore; the second underscore
    // replaces the hyphen. The four-byte emoji below likewise yields one.
    EXPECT_EQ(sanitize_identifier("é-1"), "__1");
    EXPECT_EQ(sanitize_identifier("😀x"), "_x");
    EXPECT_EQ(sanitize_identifier("Ab9."), "Ab9.");
}

TEST(JsonWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    std::string out;
    // 0xC3 announces a second byte, but "(" is none, so one replacement is written and "(" is
    // kept. 0xFF gives another. The last three bytes encode a surrogate, which UTF-8 forbids, and
    // are replaced one by one, making four in a row after the "b".
    write_json_string(out, "a\xC3(b\xFF\xED\xA0\x80");
    EXPECT_EQ(out, "\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // What is written always parses.
    EXPECT_TRUE(nlohmann::json::accept(out));
}
