/*
 * Checks what a page's request for a new window turns into: a tab, a blocked pop-up, an extension
 * removal, an extension page or nothing. Each request goes through `decide_new_window` with small
 * lambdas in place of the browser's rules, and `describe` flattens the resulting event to a
 * string. The expected strings thereby also fix the order in which the rules apply.
 */
#include <gtest/gtest.h>

#include "engine_shared/new_window.hpp"

using namespace tarnix::platform;
using namespace tarnix::engine_shared;

namespace {

// Makes one comparable string of the optional event. The quotes around the extension id keep an
// empty id visible, as in "remove ''".
std::string describe(const std::optional<PageEventBody>& e) {
    if (!e) return "nothing";
    // The suffix appears only for a background tab, so a plain "tab ..." also asserts a foreground
    // one.
    if (auto* o = std::get_if<page::OpenTab>(&*e)) return "tab " + o->url + (o->background ? " background" : "");
    if (auto* b = std::get_if<page::PopupBlocked>(&*e)) return "blocked " + b->url;
    if (auto* r = std::get_if<page::ExtensionRemove>(&*e)) return "remove '" + r->extension_id + "'";
    if (auto* x = std::get_if<page::OpenExtensionPage>(&*e)) return "extension page " + x->url;
    return "other";
}

}  // namespace

TEST(NewWindow, GesturesOpenTabsAndShieldedPagesBlockThePopUpsOfScripts) {
    // Admission comes before the shield: the "file:" row has no gesture and a shielded opener, yet
    // yields "nothing" and not "blocked".
    auto admits = [](std::string_view url) { return url.starts_with("https:") || url == "about:blank"; };
    // The shield is down on "https://open.test/" only.
    auto shield = [](std::string_view opener) { return opener != "https://open.test/"; };
    struct Case {
        NewWindowRequest request;
        std::string want;
    };
    const std::string removal(kExtensionRemovalPrefix);
    const std::string store(kExtensionStorePrefix);
    // A request is the URL, whether the user clicked, whether a background tab was asked for, and
    // the opener's URL. Removal needs both a click and an opener that starts with the store
    // prefix; a longer host name or plain http fails that match, and the address opens as an
    // ordinary tab. The id is whatever follows the removal prefix, even if that is empty.
    const std::vector<Case> cases{
        {{"https://b.test/", true, false, "https://a.test/"}, "tab https://b.test/"},
        {{"https://b.test/", true, true, "https://a.test/"}, "tab https://b.test/ background"},
        {{"https://b.test/", false, false, "https://a.test/"}, "blocked https://b.test/"},
        {{"https://b.test/", false, true, "https://a.test/"}, "blocked https://b.test/"},
        {{"https://b.test/", false, true, "https://open.test/"}, "tab https://b.test/"},  // never in the background
        {{"javascript:alert(1)", true, false, "https://a.test/"}, "nothing"},
        {{"file:///etc/passwd", false, false, "https://a.test/"}, "nothing"},
        {{removal + "abcdefghijklmnopabcdefghijklmnop", true, false, store + "detail/x"},
         "remove 'abcdefghijklmnopabcdefghijklmnop'"},
        {{removal, true, false, store}, "remove ''"},
        // Any other page, or the store's page without the user's click, gets no removal flow.
        {{removal + "abcdefghijklmnopabcdefghijklmnop", false, false, store}, "blocked " + removal + "abcdefghijklmnopabcdefghijklmnop"},
        {{removal + "abcdefghijklmnopabcdefghijklmnop", true, false, "https://a.test/"},
         "tab " + removal + "abcdefghijklmnopabcdefghijklmnop"},
        {{removal + "abcdefghijklmnopabcdefghijklmnop", false, false, ""}, "blocked " + removal + "abcdefghijklmnopabcdefghijklmnop"},
        {{removal + "x", true, false, "https://chromewebstore.google.com.a.test/"}, "tab " + removal + "x"},
        {{removal + "x", true, false, "http://chromewebstore.google.com/"}, "tab " + removal + "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(decide_new_window(c.request, admits, shield)), c.want) << c.request.url;
    }
    // Pins the prefix length, which decides where the extension id begins in a removal address.
    EXPECT_EQ(kExtensionRemovalPrefix.size(), 48u);
    // Without rules everything is admitted and the shield is up.
    EXPECT_EQ(describe(decide_new_window({"x:y", false, false, ""}, {}, {})), "blocked x:y");
    // "x:y" would fail the `admits` rule used above, so a tab here shows that an empty rule lets
    // it through. The click opens it although the shield counts as up.
    EXPECT_EQ(describe(decide_new_window({"x:y", true, false, ""}, {}, {})), "tab x:y");
}

TEST(NewWindow, AnExtensionsPopupPageOpensAsThatPopupAfterTheShieldHasSpoken) {
    const std::string popup = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/popup.html";
    auto admits = [](std::string_view) { return true; };
    auto shield_down = [](std::string_view) { return false; };
    auto shield_up = [](std::string_view) { return true; };
    // Matches the full address only, which is why the same page with "?x" is not a popup.
    auto is_popup = [&](std::string_view url) { return url == popup; };
    EXPECT_EQ(describe(decide_new_window({popup, true, false, ""}, admits, shield_up, is_popup)), "extension page " + popup);
    // No click is needed once the shield is down; the next line, differing only in the shield, is
    // blocked. The popup check therefore comes after the shield's.
    EXPECT_EQ(describe(decide_new_window({popup, false, false, ""}, admits, shield_down, is_popup)), "extension page " + popup);
    EXPECT_EQ(describe(decide_new_window({popup, false, false, ""}, admits, shield_up, is_popup)), "blocked " + popup);
    // Any other extension address is an ordinary tab; without the check none is a popup.
    EXPECT_EQ(describe(decide_new_window({popup + "?x", true, false, ""}, admits, shield_up, is_popup)), "tab " + popup + "?x");
    // Leaving out the last argument turns the popup check off, so the same address becomes a tab.
    EXPECT_EQ(describe(decide_new_window({popup, true, false, ""}, admits, shield_up)), "tab " + popup);
}
