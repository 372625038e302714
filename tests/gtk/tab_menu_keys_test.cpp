/*
 * Checks which key presses a tab takes for the shell and how a handler can edit WebKit's context
 * menu. The key table is tested as a plain function first; the other tests open a tab, fetch its
 * widget from the stage and emit GTK and WebKit signals on it by hand, so no real input is needed.
 * Signal handlers run inside the emission, while page events go through the fixture's channel and
 * are seen only after the main loop has been spun.
 */
#include "gtk/tab_fixture.hpp"
#include "gtk/tab_keys.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

TEST(ShellKeys, OnlyTheShellsShortcutsLeaveThePage) {
    constexpr auto C = GDK_CONTROL_MASK, S = GDK_SHIFT_MASK, A = GDK_ALT_MASK;
    struct Case {
        guint keyval;
        GdkModifierType mods;
        // The three flags are Ctrl, Shift and Alt in that order. An empty value means the key is
        // left to the page. Letters are reported in lower case even with Shift held, so GDK_KEY_T
        // with Ctrl and Shift gives "t" with the first two flags set, and GDK_KEY_ISO_Left_Tab,
        // which is what Shift+Tab produces, gives plain "Tab".
        std::optional<platform::KeyCombo> expected;
    } cases[] = {
        {GDK_KEY_t, C, platform::KeyCombo{"t", true, false, false}},
        {GDK_KEY_T, GdkModifierType(C | S), platform::KeyCombo{"t", true, true, false}},
        {GDK_KEY_ISO_Left_Tab, GdkModifierType(C | S), platform::KeyCombo{"Tab", true, true, false}},
        {GDK_KEY_7, C, platform::KeyCombo{"7", true, false, false}},
        {GDK_KEY_comma, C, platform::KeyCombo{",", true, false, false}},
        {GDK_KEY_Escape, GdkModifierType(0), platform::KeyCombo{"Escape", false, false, false}},
        {GDK_KEY_F5, S, platform::KeyCombo{"F5", false, true, false}},
        {GDK_KEY_Left, A, platform::KeyCombo{"ArrowLeft", false, false, true}},
        {GDK_KEY_Page_Down, C, platform::KeyCombo{"PageDown", true, false, false}},
        {GDK_KEY_c, C, std::nullopt},                      // copying stays the page's
        {GDK_KEY_d, GdkModifierType(C | A), std::nullopt},  // Alt with Ctrl: never
        {GDK_KEY_a, GdkModifierType(0), std::nullopt},
        {GDK_KEY_F4, GdkModifierType(0), std::nullopt},
        {GDK_KEY_Control_L, C, std::nullopt},
        // The zoom keys the app menu names.
        {GDK_KEY_equal, C, platform::KeyCombo{"=", true, false, false}},
        {GDK_KEY_plus, GdkModifierType(C | S), platform::KeyCombo{"+", true, true, false}},
        {GDK_KEY_minus, C, platform::KeyCombo{"-", true, false, false}},
        {GDK_KEY_KP_Add, C, platform::KeyCombo{"+", true, false, false}},
        {GDK_KEY_0, C, platform::KeyCombo{"0", true, false, false}},
        {GDK_KEY_minus, GdkModifierType(0), std::nullopt},  // typing a dash stays the page's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gdk_keyval_name(c.keyval));
        EXPECT_EQ(gtk::shell_key(c.keyval, c.mods), c.expected);
    }
}

// Builds a menu by hand, emits the signal WebKit would emit, and then inspects the same menu
// object for the handler's edits.
TEST_F(TabTest, TheContextMenuHandlerEditsWebKitsMenu) {
    Webview& view = open(spec("menu", "about:blank"));
    std::optional<ContextMenuTarget> seen;
    int chosen = 0;
    ASSERT_TRUE(view.install_context_menu([&](const ContextMenuTarget& target, ContextMenu& menu) {
        seen = target;
        std::vector<std::string> names;
        for (auto& item : menu.items()) names.push_back(item.name);
        // A separator shows up with an empty name, so positions in this list match positions in
        // the menu.
        EXPECT_EQ(names, (std::vector<std::string>{"openLink", "openLinkInNewWindow", "copyLinkLocation", "", "inspectElement"}));
        // Each index refers to the menu as the previous edit left it. Removing 1 drops the
        // new-window item, the command then goes in front of openLink, and the separator goes
        // between them. Five items less one plus two gives the six checked below. A failed ASSERT
        // leaves only this handler, not the whole test.
        ASSERT_TRUE(menu.remove(1));
        ASSERT_TRUE(menu.insert_command(0, "Open link in new tab", [&] { ++chosen; }));
        ASSERT_TRUE(menu.insert_separator(1));
    }));
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
    }
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
    // A right-click on a link, as WebKit reports it.
    auto* hit = WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                                                    WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
                                                    "link-uri", "https://example.com/a", nullptr));
    // The tab's web view is the stage's last child, above the shell widget; the test relies on
    // this being the only tab.
    GtkWidget* web = gtk_widget_get_last_child(stage);
    // Starts as TRUE so that the FALSE expected below must come from the emission: the edited menu
    // is still to be shown.
    gboolean suppressed = TRUE;
    g_signal_emit_by_name(web, "context-menu", menu, hit, &suppressed);
    EXPECT_FALSE(suppressed);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->link_uri, "https://example.com/a");
    EXPECT_EQ(seen->kind, ContextTargetKind::Page);

    GList* items = webkit_context_menu_get_items(menu);
    ASSERT_EQ(g_list_length(items), 6u);
    auto* added = WEBKIT_CONTEXT_MENU_ITEM(g_list_nth_data(items, 0));
    EXPECT_TRUE(webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(g_list_nth_data(items, 1))));
    EXPECT_EQ(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(g_list_nth_data(items, 2))),
              WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK);
    EXPECT_EQ(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(g_list_nth_data(items, 3))),
              WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD);
    GAction* action = webkit_context_menu_item_get_gaction(added);
    ASSERT_NE(action, nullptr);
    // The command has to work after the handler has returned, and for each activation, hence two
    // calls and a count of 2.
    g_action_activate(action, nullptr);
    g_action_activate(action, nullptr);
    EXPECT_EQ(chosen, 2);
    g_object_unref(hit);
    g_object_unref(menu);
}

}  // namespace
}  // namespace tarnix::test

namespace tarnix::test {
namespace {

// The view's capture-phase key controller, as GTK would call it for a press.
gboolean press(GtkWidget* view, guint keyval, GdkModifierType mods) {
    // Both the list of controllers and each item taken from it are references owned by the caller,
    // so each is released here.
    GListModel* controllers = gtk_widget_observe_controllers(view);
    gboolean handled = FALSE;
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(c) && gtk_event_controller_get_propagation_phase(c) == GTK_PHASE_CAPTURE) {
            // The arguments are the key value, the hardware keycode (0, as no real key was
            // pressed) and the modifiers. Stopping at the first match keeps a second controller
            // from overwriting the result.
            g_signal_emit_by_name(c, "key-pressed", keyval, 0u, mods, &handled);
            found = true;
        }
        g_object_unref(c);
    }
    g_object_unref(controllers);
    // Without this check a missing controller would look like a press left to the page.
    EXPECT_TRUE(found);
    return handled;
}

// Four presses must give two Key events: Ctrl+T is taken and reported, Ctrl+C is neither, and
// Escape is reported but also left to the page. The second Escape stands for the same press coming
// back from WebKit and must not be reported again.
TEST_F(TabTest, ShellShortcutsTypedInAPageReachTheShellOnce) {
    open(spec("keys"));
    GtkWidget* web = gtk_widget_get_last_child(stage);
    EXPECT_TRUE(press(web, GDK_KEY_t, GDK_CONTROL_MASK));     // the page never sees it
    EXPECT_FALSE(press(web, GDK_KEY_c, GDK_CONTROL_MASK));    // copying stays the page's
    EXPECT_FALSE(press(web, GDK_KEY_Escape, GdkModifierType(0)));  // the page sees Escape too
    EXPECT_FALSE(press(web, GDK_KEY_Escape, GdkModifierType(0)));  // WebKit handing it back
    spin_for(0.05);
    auto keys = of_kind<platform::page::Key>("tab-keys");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, (platform::KeyCombo{"t", true, false, false}));
    EXPECT_EQ(keys[1].key, (platform::KeyCombo{"Escape", false, false, false}));
}

}  // namespace
}  // namespace tarnix::test
