/*
 * Checks how navigations are upgraded to HTTPS and which key presses become shell shortcuts. The
 * host, upgrade and shortcut tests call free functions with tables of cases. The fixture test
 * instead drives a `TabNavigationEvents` object whose events travel through a channel, and reads
 * them back from the receiving end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_shared/accelerator_keys.hpp"
#include "engine_shared/navigation_events.hpp"

using namespace tarnix;
using namespace tarnix::platform;
using namespace tarnix::engine_shared;

namespace {

// Joins the object under test to a channel the test can read. The members depend on their order:
// `events` is built from `channel.first`, so `channel` must be declared before it.
struct Sources : ::testing::Test {
    std::pair<PageEventSender, util::Receiver<PageEvent>> channel = util::make_channel<PageEvent>();
    bool upgrade_on = true;
    // The lambda reads `upgrade_on` through `this` at each call, so a test can switch upgrading
    // off after construction.
    TabNavigationEvents events{PageEventSink{"ws1", "t1", channel.first}, [this](std::string_view) { return upgrade_on; }};

    // Empties the channel without waiting and checks that each event carries the sink's workspace
    // and tab ids. Events are consumed, so a second call returns only what was posted since the
    // first.
    std::vector<PageEventBody> posted() {
        std::vector<PageEventBody> out;
        while (auto e = channel.second.try_receive()) {
            EXPECT_EQ(e->workspace_id, "ws1");
            EXPECT_EQ(e->tab_id, "t1");
            out.push_back(std::move(e->body));
        }
        return out;
    }
};

}  // namespace

TEST(LocalHosts, AreNeverUpgraded) {
    struct Case {
        const char* host;
        bool local;
    } cases[] = {
        {"localhost", true},   {"app.localhost", true}, {"printer.local", true}, {"10.0.0.1", true},
        {"8.8.8.8", true},     {"[::1]", true},         {"[2001:db8::1]", true}, {"local", false},
        {"example.com", false}, {"localhost.com", false}, {"", false},            {"xlocal", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_host(c.host), c.local) << c.host;
}

// An empty optional means that the navigation stays as it is. Port 443 disappears from the result
// because it is the default for https, while 8080 is kept. Local hosts, addresses already on
// https, other schemes and text that is no URL give no target.
TEST(HttpsUpgrade, KeepsPathQueryFragmentAndOtherPorts) {
    struct Case {
        const char* from;
        std::optional<std::string> to;
    } cases[] = {
        {"http://example.com/a/b?q=1#frag", "https://example.com/a/b?q=1#frag"},
        {"http://example.com:443/x", "https://example.com/x"},
        {"http://example.com:8080/x", "https://example.com:8080/x"},
        {"http://localhost:3000/", std::nullopt},
        {"http://192.168.1.2/", std::nullopt},
        {"http://[::1]:8080/", std::nullopt},
        {"http://nas.local/", std::nullopt},
        {"https://example.com/", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(https_upgrade_target(c.from), c.to) << c.from;
}

TEST_F(Sources, AnUpgradedNavigationPostsTheShieldsActionAndOthersGoAhead) {
    EXPECT_EQ(events.upgraded("http://example.com/p?q#f"), "https://example.com/p?q#f");
    auto seen = posted();
    // Fatal on purpose: `seen[0]` below would read past an empty vector.
    ASSERT_EQ(seen.size(), 1u);
    auto* shield = std::get_if<page::ShieldBlock>(&seen[0]);
    ASSERT_TRUE(shield);
    // The event names the https address that is navigated to, not the http one that was asked for.
    EXPECT_EQ(shield->page_url, "https://example.com/p?q#f");
    EXPECT_EQ(shield->kind, ShieldKind::HttpsUpgrade);

    // The first two are refused as local hosts, the third because it is https already.
    for (const char* a : {"http://localhost:8080/", "http://10.1.2.3/", "https://secure.test/"}) {
        EXPECT_FALSE(events.upgraded(a)) << a;
    }
    // With the switch off, even a public http host that would otherwise qualify is left alone.
    upgrade_on = false;
    EXPECT_FALSE(events.upgraded("http://public.test/"));
    // The one event of the upgrade was drained above, so an empty channel shows that none of the
    // four refused navigations posted anything.
    EXPECT_TRUE(posted().empty());
}

// Each row gives key, Ctrl, Shift and Alt, then the expected combo, which repeats the input, or
// nothing. Several keys appear with different modifiers because the modifiers decide: "Delete"
// maps with Ctrl+Shift but not with Ctrl alone, "-" needs Ctrl, and "d" maps with Alt but not with
// Ctrl+Alt or Alt+Shift. An empty key maps to nothing even with Ctrl.
TEST(ShellShortcuts, TheUnionOfBothKeyListsMapsAndNothingElse) {
    using K = std::optional<platform::KeyCombo>;
    struct Case {
        const char* key;
        bool ctrl, shift, alt;
        K want;
    } cases[] = {
        {"t", true, false, false, platform::KeyCombo{"t", true, false, false}},
        {"q", true, false, false, platform::KeyCombo{"q", true, false, false}},
        {"t", true, true, false, platform::KeyCombo{"t", true, true, false}},
        {"l", true, false, false, platform::KeyCombo{"l", true, false, false}},
        {"5", true, false, false, platform::KeyCombo{"5", true, false, false}},
        {",", true, false, false, platform::KeyCombo{",", true, false, false}},
        {"F4", true, false, false, platform::KeyCombo{"F4", true, false, false}},
        {"c", true, false, false, std::nullopt},  // copy is the page's
        {"v", true, false, false, std::nullopt},
        {"d", true, false, true, std::nullopt},   // Ctrl+Alt never maps
        {"d", false, false, true, platform::KeyCombo{"d", false, false, true}},
        {"d", false, true, true, std::nullopt},   // Alt+Shift never maps
        {"ArrowLeft", false, false, true, platform::KeyCombo{"ArrowLeft", false, false, true}},
        {"F6", false, true, false, platform::KeyCombo{"F6", false, true, false}},
        {"F11", false, true, false, platform::KeyCombo{"F11", false, true, false}},
        {"Escape", false, false, false, platform::KeyCombo{"Escape", false, false, false}},
        {"a", false, false, false, std::nullopt},
        {"F1", false, false, false, platform::KeyCombo{"F1", false, false, false}},
        {"F2", false, false, false, std::nullopt},
        {"Delete", true, true, false, platform::KeyCombo{"Delete", true, true, false}},
        {"Delete", true, false, false, std::nullopt},
        {"", true, false, false, std::nullopt},
        {"ArrowUp", true, false, false, std::nullopt},
        {"=", true, false, false, platform::KeyCombo{"=", true, false, false}},  // zoom in
        {"=", true, true, false, platform::KeyCombo{"=", true, true, false}},
        {"+", true, false, false, platform::KeyCombo{"+", true, false, false}},
        {"-", true, false, false, platform::KeyCombo{"-", true, false, false}},  // zoom out
        {"-", false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The comparison does not print the key itself, so the trace adds it to a failure.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(shell_shortcut(c.key, c.ctrl, c.shift, c.alt), c.want);
    }
}
