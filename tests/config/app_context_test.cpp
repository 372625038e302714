#include <gtest/gtest.h>

#include "config/app_context.hpp"

using namespace tarnix::config;

TEST(AppContext, IdentityAndPolicy) {
    auto ctx = build_app_context();
    EXPECT_EQ(ctx.version.to_string(), "2.0.13");
    EXPECT_EQ(ctx.identifier, "com.tarnix.browser");
    EXPECT_EQ(ctx.product_name, "Tarnix Browser");
    EXPECT_TRUE(ctx.csp.starts_with("default-src 'self'; img-src 'self' data: blob: https: http:; style-src 'self' "
                                    "'unsafe-inline'; font-src 'self' data:; connect-src "));
    EXPECT_TRUE(ctx.csp.ends_with(" data: blob: https:"));
    EXPECT_EQ(ctx.csp.find("script-src"), std::string::npos);
    auto connect = ctx.csp.substr(ctx.csp.find("connect-src"));
    EXPECT_EQ(connect.find(" http: "), std::string::npos) << "plain http must not be a connect source";
    EXPECT_FALSE(connect.ends_with(" http:"));
}

TEST(AppContext, UpdateSettings) {
    auto ctx = build_app_context();
    EXPECT_EQ(ctx.updater.pubkey.size(), 152u);
    ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
    EXPECT_TRUE(ctx.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(ctx.updater.endpoints[0].ends_with("/releases/latest/download/latest.json"));
    EXPECT_EQ(ctx.updater.install_mode, "passive");

    EXPECT_EQ(update_endpoints(ctx.updater, nullptr), ctx.updater.endpoints);
    EXPECT_EQ(update_endpoints(ctx.updater, ""), ctx.updater.endpoints);
    EXPECT_EQ(update_endpoints(ctx.updater, "https://example.test/latest.json"),
              std::vector<std::string>{"https://example.test/latest.json"});
    UpdaterSettings none;
    EXPECT_FALSE(none.configured());
}
