/*
 * Checks how signals from the browser engine become page events, and the rules applied on the way.
 * A navigation start is either redirected to https, which posts a ShieldBlock and leaves the page
 * address alone, or goes ahead, which posts LoadStarted and sets the address. Events travel
 * through a channel that the fixture drains. Local hosts, address upgrades, icon reading and
 * accelerator keys are tested directly as plain functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/accelerator_keys.hpp"
#include "platform/navigation_events.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {

// Holds one tab's event source with the state it shares with the test. `events` is built from the
// channel and the address, so both must be declared before it. The upgrade switch is read through
// a callback at navigation time, so a test can flip it between navigations.
struct Sources : ::testing::Test {
    std::pair<PageEventSender, util::Receiver<PageEvent>> channel = util::make_channel<PageEvent>();
    bool upgrade_on = true;
    std::shared_ptr<PageAddress> address = std::make_shared<PageAddress>();
    TabNavigationEvents events{PageEventSink{"ws1", "t1", channel.first},
                               [this](std::string_view) { return upgrade_on; }, address};

    // Empties the channel without waiting, so each call returns only what was posted since the
    // last one. This works because the tests post from the same thread.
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

// A stream that gives `total` bytes in engine-sized pieces, or fails at a read.
StreamRead stream_of(std::size_t total, std::optional<int> fail_at = std::nullopt) {
    // The counters are shared because the lambda captures by value: its own copies would be const,
    // and a copied stream has to go on from the same place.
    auto left = std::make_shared<std::size_t>(total);
    auto reads = std::make_shared<int>(0);
    return [=](std::uint8_t* buffer, std::size_t size) -> std::optional<std::size_t> {
        // Reads are counted from 0, so a fail_at of 2 lets two reads through and fails the third.
        if (fail_at && (*reads)++ == *fail_at) return std::nullopt;
        // Once nothing is left this gives 0, which tells the reader that the stream has ended.
        std::size_t n = std::min(size, *left);
        std::memset(buffer, 7, n);
        *left -= n;
        return n;
    };
}

}  // namespace

TEST(LocalHosts, AreNeverUpgraded) {
    // Numeric addresses count as local even when public, such as 8.8.8.8. The suffixes need their
    // dot: "app.localhost" is local, but "xlocal" and the bare "local" are not.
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

TEST(HttpsUpgrade, KeepsPathQueryFragmentAndOtherPorts) {
    // Port 443 is dropped from the result because it is the default for https, while 8080 is
    // carried over. No value means the navigation is left as it is: a local host, a scheme other
    // than http, or text that does not parse.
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

TEST_F(Sources, AnUpgradedNavigationIsRedirectedAndLeavesThePageAddress) {
    // Set beforehand so the test can tell an address that was left alone from one that was never
    // set.
    address->set("https://before.test/");
    auto verdict = events.navigation_starting("http://example.com/p?q#f");
    EXPECT_EQ(verdict.redirect_to, "https://example.com/p?q#f");
    EXPECT_EQ(address->get(), "https://before.test/");
    auto seen = posted();
    // Exactly one event: a redirected navigation reports no load start, since its replacement will
    // report one.
    ASSERT_EQ(seen.size(), 1u);
    auto* shield = std::get_if<page::ShieldBlock>(&seen[0]);
    ASSERT_TRUE(shield);
    // The event carries the https address, not the http one that was asked for.
    EXPECT_EQ(shield->page_url, "https://example.com/p?q#f");
    EXPECT_EQ(shield->kind, ShieldKind::HttpsUpgrade);

    // Its replacement goes ahead.
    EXPECT_FALSE(events.navigation_starting("https://example.com/p?q#f").redirect_to);
    EXPECT_EQ(address->get(), "https://example.com/p?q#f");
    seen = posted();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<page::LoadStarted>(seen[0]));
}

TEST_F(Sources, NavigationsThatGoAhead) {
    // These addresses are local or already https, so the switch makes no difference to them.
    for (bool on : {false, true}) {
        upgrade_on = on;
        for (const char* a : {"http://localhost:8080/", "http://10.1.2.3/", "https://secure.test/"}) {
            SCOPED_TRACE(a);
            EXPECT_FALSE(events.navigation_starting(a).redirect_to);
            EXPECT_EQ(address->get(), a);
        }
    }
    // A public http address goes ahead only because the switch is off.
    upgrade_on = false;
    EXPECT_FALSE(events.navigation_starting("http://public.test/").redirect_to);
    for (const auto& b : posted()) EXPECT_TRUE(std::holds_alternative<page::LoadStarted>(b));
}

TEST_F(Sources, DocumentEventsBecomePageEvents) {
    // The flag passed in says whether the document is new, while the event says whether it is the
    // same, so false here becomes same_document true below.
    events.source_changed("https://a.test/#x", false);
    events.source_changed("https://a.test/", true);
    events.navigation_completed(std::nullopt);
    events.navigation_completed(true);
    // An empty icon is still posted, as an empty string, which is why six events are expected.
    events.favicon_loaded({});
    // Four bytes make eight base64 characters, the last two of them padding.
    events.favicon_loaded({0x89, 'P', 'N', 'G'});
    auto seen = posted();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(std::get<page::Url>(seen[0]).same_document);
    EXPECT_FALSE(std::get<page::Url>(seen[1]).same_document);
    EXPECT_FALSE(std::get<page::LoadFinished>(seen[2]).success) << "no details count as a failure";
    EXPECT_TRUE(std::get<page::LoadFinished>(seen[3]).success);
    EXPECT_EQ(std::get<page::Favicon>(seen[4]).favicon, "");
    EXPECT_EQ(std::get<page::Favicon>(seen[5]).favicon, "data:image/png;base64,iVBORw==");
}

TEST(PageAddressOf, ADocumentAdjustsItOnlyBeyondTheFragment) {
    PageAddress a;
    a.set("https://a.test/page#one");
    // Only the part after # differs, so the address that was set stays. The next call differs in
    // its path and replaces it.
    a.adjust_to_document("https://a.test/page#two");
    EXPECT_EQ(a.get(), "https://a.test/page#one");
    a.adjust_to_document("https://a.test/other");
    EXPECT_EQ(a.get(), "https://a.test/other");
}

TEST(IconStream, IsReadWholeUpToTheCapOrNotAtAll) {
    EXPECT_EQ(read_icon_capped(stream_of(kFaviconMaxBytes)).size(), kFaviconMaxBytes);
    // One byte over the cap gives nothing at all, not an icon cut short, while exactly the cap is
    // still accepted.
    EXPECT_TRUE(read_icon_capped(stream_of(kFaviconMaxBytes + 1)).empty());
    EXPECT_EQ(read_icon_capped(stream_of(10)).size(), 10u);
    EXPECT_TRUE(read_icon_capped(stream_of(0)).empty());
    // The third read happens only if the reader asks for fewer than 20000 bytes at a time. With a
    // larger buffer it would reach the end in two reads and never meet the failure.
    EXPECT_TRUE(read_icon_capped(stream_of(20000, 2)).empty()) << "a failing read drops what was read";
    EXPECT_TRUE(read_icon_capped(stream_of(20000, 0)).empty());
}

TEST(AcceleratorKeys, OnlyTheShellsCombinationsMap) {
    using K = std::optional<state::KeyCombo>;
    // The modifiers stand in the same order as in KeyCombo: ctrl, shift, alt. Letter codes are
    // upper case and the names lower case, so 'T' with Ctrl and Shift gives "t". Whether a key
    // maps depends on its modifiers too: 46 maps with Ctrl+Shift but not with Ctrl alone. Code 187
    // stays "=" with Shift held, and "+" comes from 107.
    struct Case {
        std::uint32_t code;
        bool ctrl, shift, alt;
        K want;
    } cases[] = {
        {'T', true, false, false, std::nullopt},            // Ctrl+t is not the shell's
        {'T', true, true, false, state::KeyCombo{"t", true, true, false}},
        {'L', true, false, false, state::KeyCombo{"l", true, false, false}},
        {'5', true, false, false, state::KeyCombo{"5", true, false, false}},
        {188, true, false, false, state::KeyCombo{",", true, false, false}},
        {115, true, false, false, state::KeyCombo{"F4", true, false, false}},
        {'D', true, false, true, std::nullopt},             // Ctrl+Alt never maps
        {'D', false, false, true, state::KeyCombo{"d", false, false, true}},
        {'D', false, true, true, std::nullopt},             // Alt+Shift never maps
        {37, false, false, true, state::KeyCombo{"ArrowLeft", false, false, true}},
        {122, false, true, false, state::KeyCombo{"F11", false, true, false}},
        {27, false, false, false, state::KeyCombo{"Escape", false, false, false}},
        {'A', false, false, false, std::nullopt},
        {112, false, false, false, state::KeyCombo{"F1", false, false, false}},
        {113, false, false, false, std::nullopt},           // F2
        {46, true, true, false, state::KeyCombo{"Delete", true, true, false}},
        {46, true, false, false, std::nullopt},
        {38, true, false, false, std::nullopt},             // no name
        {187, true, false, false, state::KeyCombo{"=", true, false, false}},  // zoom in
        {187, true, true, false, state::KeyCombo{"=", true, true, false}},
        {107, true, false, false, state::KeyCombo{"+", true, false, false}},
        {189, true, false, false, state::KeyCombo{"-", true, false, false}},  // zoom out
        {189, false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(key_event_from_accelerator(c.code, c.ctrl, c.shift, c.alt), c.want);
    }
}
