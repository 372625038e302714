/*
 * Checks the text side of the store protocol without any network: building update and redirect
 * URLs, reading an id back from a link, parsing the update answer, comparing versions and
 * recognising download URLs. Most checks are pairs of input and exact output, many of them in
 * tables, so a change in encoding or matching shows up as a changed text.
 */
#include "crx/store_protocol.hpp"

#include <gtest/gtest.h>

namespace tarnix::crx {
namespace {

// Ids are 32 letters from a to p; the second is the first one reversed.
const std::string id_a = "abcdefghijklmnopabcdefghijklmnop";
const std::string id_b = "ponmlkjihgfedcbaponmlkjihgfedcba";
const std::string endpoint = "https://clients2.google.com/service/update2/crx";

// Each x value is a small query of its own, so its = and & are sent as %3D and %26, while the &
// between two x parameters stays plain. The version is encoded too: "1 &2" becomes "1+%262".
TEST(StoreProtocol, UpdateUrlCarriesOneEncodedXPerExtension) {
    EXPECT_EQ(store_update_url({{id_a, "1.2.3"}}),
              endpoint + "?response=updatecheck&acceptformat=crx3&prodversion=158.0.0.0&x=id%3D" + id_a +
                  "%26v%3D1.2.3%26uc");
    EXPECT_EQ(store_update_url({{id_a, "1 &2"}, {id_b, "3"}}),
              endpoint + "?response=updatecheck&acceptformat=crx3&prodversion=158.0.0.0&x=id%3D" + id_a +
                  "%26v%3D1+%262%26uc&x=id%3D" + id_b + "%26v%3D3%26uc");
}

TEST(StoreProtocol, RedirectUrlAndLinkIdRoundTrip) {
    const std::string url = store_redirect_url(id_a);
    EXPECT_EQ(url, endpoint + "?response=redirect&prodversion=158.0.0.0&acceptformat=crx3&x=id%3D" + id_a +
                       "%26installsource%3Dondemand%26uc");
    EXPECT_EQ(store_id_from_link(url), id_a);
    EXPECT_EQ(store_id_from_link("https://clients2.googleusercontent.com/crx/blobs/abc/x.crx"), std::nullopt);
    // Only the first x counts: a 31-letter id there is not made up for by a later x.
    EXPECT_EQ(store_id_from_link(endpoint + "?x=id%3D" + id_a.substr(1) + "&x=id%3D" + id_a), std::nullopt);
    // The length is right, but z lies outside a to p.
    EXPECT_EQ(store_id_from_link(endpoint + "?x=id%3D" + std::string(32, 'z')), std::nullopt);
    EXPECT_EQ(store_id_from_link("not a url"), std::nullopt);
}

// An entry needs an appid, a codebase, a version and an updatecheck status of exactly "ok", in
// lower case. The digest is optional, and so is a status on the app element, which id_b lacks.
TEST(StoreProtocol, UpdateAnswerYieldsCompleteOkEntriesOnly) {
    const std::string answer = R"(<?xml version="1.0"?><response protocol="2.0">
<app appid=")" + id_a + R"(" status="ok"><updatecheck status="ok" codebase="https://h/crx/a?a=1&amp;b=2&lt;" version="2.0" hash_sha256="ABC" prodversion="9"/></app>
<app appid=")" + id_b + R"("><updatecheck codebase="https://h/b" version="1" status="ok"/></app>
<app appid="noupdate"><updatecheck status="noupdate" codebase="x" version="1"/></app>
<app appid="nover"><updatecheck status="ok" codebase="x"/></app>
<app appid="nocode"><updatecheck status="ok" version="1"/></app>
<app status="ok"><updatecheck status="ok" codebase="x" version="1"/></app>
<app appid="okcase"><updatecheck status="OK" codebase="x" version="1"/></app>
</response>)";
    auto updates = parse_update_response(answer);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].appid, id_a);
    EXPECT_EQ(updates[0].version, "2.0");
    // `&amp;` is decoded because query strings need it; `&lt;` comes through as written.
    EXPECT_EQ(updates[0].codebase, "https://h/crx/a?a=1&b=2&lt;");
    EXPECT_EQ(updates[0].hash_sha256, "ABC");
    EXPECT_EQ(updates[1].appid, id_b);
    EXPECT_EQ(updates[1].hash_sha256, std::nullopt);
    EXPECT_TRUE(parse_update_response("garbage, not xml <app").empty());
}

TEST(StoreProtocol, XmlAttributeNeedsWhiteSpaceBeforeTheName) {
    // A plain search would find "version" inside "prodversion" and return 9.
    EXPECT_EQ(xml_attribute(R"(prodversion="9" version="2")", "version"), "2");
    EXPECT_EQ(xml_attribute(R"(prodversion="9")", "version"), std::nullopt);
    EXPECT_EQ(xml_attribute("a\xC2\xA0version=\"3\"", "version"), "3");  // U+00A0
    EXPECT_EQ(xml_attribute("version='1'", "version"), std::nullopt);
    EXPECT_EQ(xml_attribute("version=\"open", "version"), std::nullopt);
}

// Parts compare as numbers, so 1.10 is newer than 1.9 because 10 > 9. Missing parts count as zero,
// which makes 1.0.0 equal to 1. A plus sign and spaces around a part are accepted. The 20-digit
// part does not fit in 64 bits and must not win as a huge number.
TEST(StoreProtocol, VersionOrder) {
    struct Case {
        const char* candidate;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},  {"1.0.0", "1", false},  {"2.0b", "2.0", false}, {"2", "1.99.99", true},
        {"", "0", false},       {"+3", "2", true},      {" 4 .1", "4", true},   {"99999999999999999999", "1", false},
        {"1.2", "1.10", false},
    };
    for (const Case& c : cases) EXPECT_EQ(version_is_newer(c.candidate, c.installed), c.newer) << c.candidate << " vs " << c.installed;
}

// Scheme, whole host and path must fit together. The host ignores case, but a longer name that
// merely ends in the store's host is refused, and a path that is good on one store host does not
// count on the other.
TEST(StoreProtocol, StoreDownloadUrls) {
    struct Case {
        std::string url;
        bool store;
    };
    const Case cases[] = {
        {"http://clients2.googleusercontent.com/crx/blobs/a.crx", false},
        {"https://clients2.googleusercontent.com/crx/blobs/a.crx", true},
        {"https://CLIENTS2.googleusercontent.com/crx/a", true},
        {"https://clients2.google.com/crx/blobs/a.crx", false},
        {store_redirect_url(id_a), true},
        {"https://evilclients2.google.com/service/update2/crx", false},
        {"https://clients2.googleusercontent.com/other", false},
        {"nonsense", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_store_download_url(c.url), c.store) << c.url;
}

}  // namespace
}  // namespace tarnix::crx
