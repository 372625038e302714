#include <gtest/gtest.h>

#include "state/internal_pages.hpp"

using namespace tarnix::state;

TEST(InternalPages, WhichAddressesAreInternal) {
    const std::pair<const char*, bool> rows[] = {
        {"tarnix://history", true},   {"TARNIX://history", true}, {"TarNix://", true},
        {"tarnix:/", false},          {"tarnix:/history", false}, {"tarnix:", false},
        {"tarnix//history", false},   {"xtarnix://", false},      {"", false},
        {"https://tarnix://", false}, {"about:tbrowser", false},
    };
    for (const auto& [address, internal] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(is_internal_url(address), internal);
    }
}

TEST(InternalPages, Titles) {
    const std::pair<const char*, const char*> rows[] = {
        {"tarnix://history", "History"},
        {"tarnix://HiStOrY", "History"},
        {"tarnix://history?q=x", "History"},
        {"tarnix://history/x", "History"},
        {"tarnix://history#top", "History"},
        {"tarnix://downloads", "Downloads"},
        {"tarnix://bookmarks", "Bookmarks"},
        {"tarnix://extensions", "Extensions"},
        {"tarnix://settings/privacy", "Settings"},
        {"tarnix://", "Settings"},
        {"tarnix://about", "Settings"},
        {"tarnix://histories", "Settings"},
        {"tarnix://hist", "Settings"},
        {"tarnix://#history", "Settings"},
        {"TARNIX://EXTENSIONS/", "Extensions"},
    };
    for (const auto& [address, title] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(internal_page_title(address), title);
    }
}

TEST(InternalPages, WebAddresses) {
    const std::pair<const char*, bool> rows[] = {
        {"", false},           {"about:blank", false}, {"about:tbrowser", false}, {"tarnix://settings", false},
        {"ABOUT:BLANK", true}, {"about:tbrowser/", true}, {"https://example.com/", true}, {"view-source:x", true},
    };
    for (const auto& [address, web] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(is_web_address(address), web);
    }
}
