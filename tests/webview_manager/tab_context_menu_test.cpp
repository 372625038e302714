/*
 * Checks how the handler rewrites the engine's context menu in place: which entries it removes,
 * which it adds and where they go. Each test describes a target, builds the engine's menu for it
 * and lets the handler edit that menu. Running an added entry's action posts an open-tab event to
 * a channel, where the test reads it.
 */
#include <gtest/gtest.h>

#include "headless/headless.hpp"
#include "webview_manager/tab_context_menu.hpp"

using namespace tarnix;
using namespace tarnix::platform;
using webview_manager::SearchEnginePrefs;

namespace {

// The handler on the engine's menu for a target, with the page events its entries post.
struct TabMenu : ::testing::Test {
    // Must stay declared before the handler, whose initializer takes the sender; members are
    // initialized in order of declaration.
    std::pair<util::Sender<PageEvent>, util::Receiver<PageEvent>> channel = util::make_channel<PageEvent>();
    // The address template holds {q} twice, to show that every occurrence is filled in.
    ContextMenuHandler handler = webview_manager::tab_context_menu_handler(
        PageEventSink{"ws", "t1", channel.first}, [] { return SearchEnginePrefs{"Dux", "https://dux.test/?q={q}&from={q}"}; });

    ContextMenu shown(const ContextMenuTarget& target) {
        ContextMenu menu = headless::engine_menu(target);
        handler(target, menu);
        return menu;
    }
    // "+label" for added commands, "-" for separators, the engine's names otherwise.
    static std::vector<std::string> names(const ContextMenu& m) {
        std::vector<std::string> out;
        for (auto& i : m.items()) {
            if (i.kind == MenuItemKind::Separator) out.push_back("-");
            else out.push_back(i.engine_item ? i.name : "+" + i.label);
        }
        return out;
    }
    // The index counts separators too. try_receive does not wait, so the action must have posted
    // its event by the time it returns.
    page::OpenTab choose(const ContextMenu& m, std::size_t index) {
        m.at(index).action();
        auto e = channel.second.try_receive();
        EXPECT_TRUE(e);
        EXPECT_EQ(e->tab_id, "t1");
        return std::get<page::OpenTab>(e->body);
    }
};

// The engine entries the handler is expected to drop. The rest must keep the engine's order.
std::vector<std::string> without_removed(std::vector<std::string> engine) {
    std::erase_if(engine, [](const std::string& n) {
        return n == "share" || n == "readAloud" || n == "webCapture" || n == "addToCollections" ||
               n == "openLinkInNewWindow" || n == "copyLinkToHighlight";
    });
    return engine;
}

}  // namespace

TEST_F(TabMenu, ALinkGetsItsNewTabEntryFirstAndTheOutsideEntriesGo) {
    ContextMenuTarget target{.link_uri = "https://b.test/x", .page_uri = "https://a.test/"};
    ContextMenu menu = shown(target);
    auto engine_names = without_removed(names(headless::engine_menu(target)));
    std::vector<std::string> want{"+Open link in new tab", "-"};
    want.insert(want.end(), engine_names.begin(), engine_names.end());
    EXPECT_EQ(names(menu), want);
    auto open = choose(menu, 0);
    EXPECT_EQ(open.url, "https://b.test/x");
    EXPECT_TRUE(open.background);

    // The entry is for links that a tab can load, which leaves out mail and script addresses.
    for (const char* link : {"mailto:a@b.test", "javascript:void(0)"}) {
        ContextMenu other = shown({.link_uri = link, .page_uri = "https://a.test/"});
        EXPECT_NE(names(other).front(), "+Open link in new tab") << link;
    }
}

TEST_F(TabMenu, AnImageInALinkGetsBothEntriesAndOneSeparator) {
    ContextMenu menu = shown({.link_uri = "https://b.test/", .kind = ContextTargetKind::Image,
                              .source_uri = "https://img.test/a.png", .page_uri = "https://a.test/"});
    auto n = names(menu);
    ASSERT_GE(n.size(), 3u);
    // The link's entry comes before the image's, and they share one separator instead of having
    // one each.
    EXPECT_EQ((std::vector<std::string>(n.begin(), n.begin() + 3)),
              (std::vector<std::string>{"+Open link in new tab", "+Open image in new tab", "-"}));
    EXPECT_EQ(choose(menu, 1).url, "https://img.test/a.png");
}

TEST_F(TabMenu, ASelectionIsSearchedTrimmedAndShownCut) {
    ContextMenu menu = shown({.selection_text = "  two words\n", .kind = ContextTargetKind::SelectedText,
                              .page_uri = "https://a.test/"});
    EXPECT_EQ(menu.at(0).label, "Search Dux for “two words”");
    auto open = choose(menu, 0);
    // Both ends are trimmed before encoding, and the inner space becomes a plus sign.
    EXPECT_EQ(open.url, "https://dux.test/?q=two+words&from=two+words");
    // A search opens in front, whereas a link opens in the background.
    EXPECT_FALSE(open.background);

    std::string long_text = "ééééééééééééééééééééééééééééééX";  // 31 characters
    // The limit is 30 characters, not bytes. Each é takes two bytes in UTF-8, so 60 bytes are
    // exactly 30 characters: they are kept whole in the next check, and the 31st here brings the
    // ellipsis.
    EXPECT_EQ(webview_manager::search_entry_label("Dux", long_text), "Search Dux for “" + long_text.substr(0, 60) + "…”");
    EXPECT_EQ(webview_manager::search_entry_label("Dux", long_text.substr(0, 60)), "Search Dux for “" + long_text.substr(0, 60) + "”");
    // An unencoded & or = would split the query, so they become %26 and %3D; ü is written as its
    // two UTF-8 bytes.
    EXPECT_EQ(webview_manager::search_address("https://s.test/?q={q}", "a&b=c ü"), "https://s.test/?q=a%26b%3Dc+%C3%BC");
    // about:blank keeps the page source entry away too, so any "+" name would have to come from
    // the selection.
    for (auto& n : names(shown({.selection_text = " \t ", .page_uri = "about:blank"})))
        EXPECT_FALSE(n.starts_with("+")) << "white space only: no entry of ours, got " << n;
}

TEST_F(TabMenu, ViewPageSourceSitsAboveInspectOnWebPagesOnly) {
    ContextMenu menu = shown({.page_uri = "https://a.test/p"});
    auto n = names(menu);
    auto source = std::ranges::find(n, "+View page source");
    ASSERT_NE(source, n.end());
    // The iterator after the entry must exist before it is read below.
    ASSERT_NE(source + 1, n.end());
    EXPECT_EQ(*(source + 1), "inspectElement");
    EXPECT_EQ(choose(menu, static_cast<std::size_t>(source - n.begin())).url, "view-source:https://a.test/p");

    // A page without a web address and an editable field are both left without the entry.
    for (ContextMenuTarget t : {ContextMenuTarget{.page_uri = "about:blank"},
                                ContextMenuTarget{.editable = true, .page_uri = "https://a.test/"}}) {
        auto other = names(shown(t));
        EXPECT_EQ(std::ranges::find(other, "+View page source"), other.end()) << t.page_uri;
    }

    // Without an inspect entry it goes last.
    ContextMenuTarget page{.page_uri = "https://a.test/"};
    // The last field only has to be non-null, so that names() treats this as an engine entry and
    // prints "reload", not its label.
    ContextMenu bare({ContextMenuItem{MenuItemKind::Command, "reload", "Refresh", {}, std::make_shared<int>(0)}});
    handler(page, bare);
    EXPECT_EQ(names(bare), (std::vector<std::string>{"reload", "+View page source"}));
}
