/*
 * Installs context menu handlers on webviews of the headless engine, then simulates a right click
 * that hands each handler the target and the engine's menu. The edited menu comes back to the
 * test, which lists its entries and chooses from them by position. A handler has to be installed
 * before the right click, because without one the click gives no menu back. Menu positions are
 * also tested on a bare menu with no view involved.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/platform_test_support.hpp"

using namespace tarnix;
using namespace tarnix::platform;

namespace {

struct ContextMenus : ::testing::Test, test::HeadlessFixture {};

// Gives one string per item: "-" for a separator, the name where there is one, and "+" before the
// label where there is none. Inserted commands have no name, so they stand out from the engine's
// own items in a single list comparison.
std::vector<std::string> names(const ContextMenu& m) {
    std::vector<std::string> out;
    for (auto& i : m.items()) out.push_back(i.kind == MenuItemKind::Separator ? "-" : i.name.empty() ? "+" + i.label : i.name);
    return out;
}

ContextMenuTarget link_target() {
    ContextMenuTarget t;
    t.link_uri = "https://example.com/next";
    t.page_uri = "https://example.com/";
    return t;
}

}  // namespace

// The handler sees the target, edits the engine's menu, and its own entries run when chosen.
TEST_F(ContextMenus, TheHandlerEditsTheMenuAndItsEntriesRunWhenChosen) {
    auto view = make_view("tab-1");
    std::atomic<int> opened{0};
    std::atomic<bool> on_window_thread{false};
    // Stays empty until the handler runs, so the check after the click also proves that it was
    // called.
    std::optional<ContextMenuTarget> seen;
    auto installed = run(install_context_menu(view, [&](const ContextMenuTarget& target, ContextMenu& menu) {
        seen = target;
        // The index moves on only when an item is kept. Removing item i brings the next one down
        // to i, so stepping after a removal would skip it.
        for (std::size_t i = 0; i < menu.size();) {
            if (menu.at(i).name == "openLinkInNewWindow" || menu.at(i).name == "share") {
                ASSERT_TRUE(menu.remove(i));
            } else {
                ++i;
            }
        }
        // Runs later, when the entry is chosen, so the locals it captures by reference must still
        // be alive then. A failed ASSERT in this handler leaves only the handler, not the test.
        ASSERT_TRUE(menu.insert_command(0, "Open link in new tab", [&] {
            on_window_thread = engine->window_thread().on_window_thread();
            ++opened;
        }));
        ASSERT_TRUE(menu.insert_separator(1));
    }));
    ASSERT_TRUE(installed);
    EXPECT_TRUE(engine->view("tab-1")->has_context_menu);

    auto shown = engine->right_click("tab-1", link_target(), headless::engine_menu(link_target()));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->link_uri, "https://example.com/next");
    EXPECT_EQ(seen->page_uri, "https://example.com/");
    EXPECT_EQ(names(*shown), (std::vector<std::string>{"+Open link in new tab", "-", "saveLinkAs", "copyLinkLocation",
                                                        "copyLinkToHighlight", "-", "webCapture", "addToCollections",
                                                        "-", "inspectElement"}));
    // Position 7 is addToCollections, counting from 0 with separators included. names() shows a
    // submenu like a command, so its kind needs a check of its own.
    EXPECT_EQ(shown->at(7).kind, MenuItemKind::Submenu);

    // Chosen twice, run twice; the engine's own items and separators are not ours to run.
    EXPECT_TRUE(engine->choose(*shown, 0));
    EXPECT_TRUE(engine->choose(*shown, 0));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(on_window_thread);
    EXPECT_FALSE(engine->choose(*shown, 1));
    EXPECT_FALSE(engine->choose(*shown, 2));
    EXPECT_FALSE(engine->choose(*shown, shown->size()));
}

TEST_F(ContextMenus, PositionsPastTheEndFailAndChangeNothing) {
    ContextMenu menu = headless::engine_menu(ContextMenuTarget{});
    const auto before = names(menu);
    const std::size_t n = menu.size();
    auto removed = menu.remove(n);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().display(), "no context menu position " + std::to_string(n));
    // Inserting accepts one position more than removing: n appends, so the first bad insert is n +
    // 1, while remove already fails at n.
    EXPECT_FALSE(menu.insert_command(n + 1, "x", [] {}));
    EXPECT_FALSE(menu.insert_separator(n + 1));
    EXPECT_EQ(names(menu), before);
    ASSERT_TRUE(menu.insert_command(n, "View page source", [] {}));  // appends
    EXPECT_EQ(menu.at(n).label, "View page source");
    EXPECT_EQ(menu.at(n - 1).name, "inspectElement");
}

TEST_F(ContextMenus, WithoutAHandlerTheEngineShowsItsOwnMenu) {
    make_view("tab-1");
    EXPECT_FALSE(engine->right_click("tab-1", link_target(), headless::engine_menu(link_target())));
    EXPECT_FALSE(engine->right_click("nope", link_target(), ContextMenu()));

    // The failure is set for one call only, so the two installs further down succeed.
    engine->fail_next("install_context_menu", 1, "the menu cannot be reached");
    auto refused = run(install_context_menu(WebviewHandle(main(), "tab-1"), [](auto&, auto&) {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "the menu cannot be reached");
    EXPECT_FALSE(engine->view("tab-1")->has_context_menu);

    // A later handler replaces the first.
    ASSERT_TRUE(run(install_context_menu(WebviewHandle(main(), "tab-1"),
                                         [](auto&, ContextMenu& m) { (void)m.insert_separator(0); })));
    ASSERT_TRUE(run(install_context_menu(WebviewHandle(main(), "tab-1"),
                                         [](auto&, ContextMenu& m) { (void)m.remove(0); })));
    // If both handlers ran, one would add an item and the other remove one, leaving a single
    // entry. Zero entries means that only the second handler ran and removed "back".
    auto shown = engine->right_click("tab-1", ContextMenuTarget{}, ContextMenu({ContextMenuItem{MenuItemKind::Command, "back", "Back", {}, nullptr}}));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), 0u);
}
