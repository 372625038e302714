/*
 * Checks the context that build_app_context makes from an empty asset table, along with
 * parse_version_core and is_local_dev_server, which judge build constants. The expected values are
 * written out literally, so a deliberate change to version, policy or updater settings has to be
 * made here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_context.hpp"
#include "config/build_settings.hpp"

using namespace tarnix::config;

// The context keeps a pointer to this table, so it must outlive every context built from it.
const ShellAssetTable no_assets{};

TEST(AppContext, IdentityAndPolicy) {
    auto ctx = build_app_context(no_assets);
    EXPECT_EQ(ctx.assets, &no_assets);
    EXPECT_EQ(ctx.permissions, &tarnix::platform::main_capability);
    EXPECT_EQ(ctx.version.to_string(), "2.0.13");
    EXPECT_EQ(ctx.identifier, "com.tarnix.browser");
    EXPECT_EQ(ctx.product_name, "Tarnix Browser");
    EXPECT_TRUE(ctx.csp.starts_with("default-src 'self'; img-src 'self' data: blob: https: http:; style-src 'self' "
                                    "'unsafe-inline'; font-src 'self' data:; connect-src "));
    EXPECT_TRUE(ctx.csp.ends_with(" data: blob: https:"));
    EXPECT_EQ(ctx.csp.find("script-src"), std::string::npos);
    // Cuts from connect-src to the end of the policy. Two checks follow because a final source has
    // no space after it and the search for " http: " would miss it.
    auto connect = ctx.csp.substr(ctx.csp.find("connect-src"));
    EXPECT_EQ(connect.find(" http: "), std::string::npos) << "plain http must not be a connect source";
    EXPECT_FALSE(connect.ends_with(" http:"));
    // The page's calls go through the shell view's message handler, no fetch endpoint.
    EXPECT_EQ(connect, "connect-src data: blob: https:");
    EXPECT_EQ(ctx.bundle_icons, (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
    for (const auto& icon : ctx.bundle_icons)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(build::source_dir) / icon)) << icon;
}

TEST(AppContext, BuildConstantsAreChecked) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    // Exactly three numeric parts pass. A lone 0 is fine but 02 is not, and the twenty-digit part
    // is too large even for 64 bits.
    for (auto [text, ok] : {Case{"2.0.13", true}, Case{"0.0.0", true}, Case{"2.0", false}, Case{"2.0.13.1", false},
                            Case{"02.0.1", false}, Case{"2.0.x", false}, Case{"", false}, Case{"2.0.13-beta", false},
                            Case{"99999999999999999999.0.0", false}})
        EXPECT_EQ(parse_version_core(text).has_value(), ok) << text;
    // Also proves that parsing works at compile time.
    static_assert(parse_version_core("2.0.13")->patch == 13);
    // The port is required: 0 and 65536 fall just outside the valid range, and 51a has a trailing
    // letter.
    for (auto [text, ok] : {Case{"http://localhost:5175", true}, Case{"http://127.0.0.1:80", true},
                            Case{"https://localhost:5175", false}, Case{"http://example.com:5175", false},
                            Case{"http://localhost", false}, Case{"http://localhost:0", false},
                            Case{"http://localhost:65536", false}, Case{"http://localhost:51a", false}})
        EXPECT_EQ(is_local_dev_server(text), ok) << text;
}

TEST(AppContext, UpdateSettings) {
    auto ctx = build_app_context(no_assets);
    EXPECT_EQ(ctx.updater.pubkey.size(), 152u);
    // Asserted, not just expected, because the next lines index the first endpoint.
    ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
    EXPECT_TRUE(ctx.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(ctx.updater.endpoints[0].ends_with("/releases/latest/download/latest.json"));
}
