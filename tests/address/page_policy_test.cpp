/*
 * Checks how the video presets in the settings turn into the list of blocked hosts. Each chosen
 * preset adds its group of hosts, and a preset counts as chosen just when its value is JSON true.
 */
#include <gtest/gtest.h>

#include "address/page_policy.hpp"
#include "state/settings.hpp"

namespace a = tarnix::address;
using nlohmann::json;

TEST(PagePolicyVideoPresets, ChosenPresetsInTheListsOrder) {
    const std::vector<std::string> facebook = {"facebook.com", "fb.com", "fbcdn.net", "fb.watch"};
    // The built-in settings choose facebook alone.
    EXPECT_EQ(a::page_policy_from_settings(tarnix::state::default_settings()).video_hosts, facebook);

    // JSON objects keep their keys sorted, so x comes before youtube here, yet the youtube hosts
    // must come first: the order is that of the built-in list. The text "true" for tiktok doesn't
    // choose it.
    json s = {{"videoSiteBlockMode", "presets"},
              {"videoBlockPresets", {{"x", true}, {"youtube", true}, {"tiktok", "true"}, {"facebook", false}}}};
    const std::vector<std::string> youtube_then_x = {"youtube.com", "youtu.be",    "googlevideo.com", "ytimg.com",
                                                     "twitter.com", "x.com",       "twimg.com"};
    EXPECT_EQ(a::page_policy_from_settings(s).video_hosts, youtube_then_x);

    // Presets of the wrong kind choose nothing; they don't bring back the built-in facebook
    // choice.
    for (const json& presets : {json::array({"facebook"}), json("facebook"), json(nullptr)}) {
        s["videoBlockPresets"] = presets;
        EXPECT_TRUE(a::page_policy_from_settings(s).video_hosts.empty()) << presets.dump();
    }
    s.erase("videoBlockPresets");
    EXPECT_TRUE(a::page_policy_from_settings(s).video_hosts.empty());
}
