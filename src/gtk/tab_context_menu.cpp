// The context menu of a tab: WebKit's menu as named items, edited by the installed
// handler, then rebuilt for WebKit to show.
#include <array>
#include <memory>
#include <utility>

#include "gtk/tab_webview.hpp"

namespace tarnix::platform::gtk {

namespace {

// A right click runs the injected script, which sends the page's selected text to on_selection.
// That stores it, and on_context_menu passes it to the installed handler with the item list.
// Script and message handler share this named world, apart from the page's own scripts, so the
// name must match where both are registered.
constexpr const char* kSelectionWorld = "tarnix-selection";
// The script below spells this name out again. If the two differ, its catch swallows the error and
// no selection arrives.
constexpr const char* kSelectionHandler = "tarnixSelection";
// The selection is known in the page only: it is sent here as the menu is asked for.
constexpr const char* kSelectionScript =
    "document.addEventListener('contextmenu', function () {"
    "  try { window.webkit.messageHandlers.tarnixSelection.postMessage(String(window.getSelection() || '')); }"
    "  catch (e) {}"
    "}, true);";

// Links a WebKit action to the name and label a menu handler sees. The label is not what the user
// reads: kept WebKit items go back into the menu as they were, with WebKit's own text.
struct StockName {
    WebKitContextMenuAction action;
    const char* name;
    const char* label;
};

// WebKit's own items under the names the rest of the browser knows them by.
constexpr std::array<StockName, 30> kStock{{
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "openLink", "Open link"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "openLinkInNewWindow", "Open link in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "saveLinkAs", "Save link as"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "copyLinkLocation", "Copy link"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "openImageInNewWindow", "Open image in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "saveImageAs", "Save image as"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "copyImage", "Copy image"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "copyImageLocation", "Copy image link"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, "openFrameInNewWindow", "Open frame in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "back", "Back"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "forward", "Forward"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "stop", "Stop"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "reload", "Refresh"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy", "Copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut", "Cut"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste", "Paste"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "pasteAndMatchStyle", "Paste as plain text"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete", "Delete"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "selectAll", "Select all"},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "emoji", "Emoji"},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "inspectElement", "Inspect"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "openVideoInNewWindow", "Open video in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "openAudioInNewWindow", "Open audio in new window"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "copyVideoLocation", "Copy video link"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "copyAudioLocation", "Copy audio link"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "saveVideoAs", "Save video as"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "saveAudioAs", "Save audio as"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "play", "Play"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "pause", "Pause"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "mute", "Mute"},
}};

// Wraps one WebKit item for the handler and keeps the original, so that on_context_menu can put
// the same object back.
ContextMenuItem engine_item(WebKitContextMenuItem* item) {
    ContextMenuItem out;
    // Copies of the entry share this one reference, and the last copy to go releases it.
    out.engine_item = std::shared_ptr<void>(g_object_ref(item), g_object_unref);
    if (webkit_context_menu_item_is_separator(item)) {
        out.kind = MenuItemKind::Separator;
        return out;
    }
    // The children are not listed. A submenu is kept or removed as a whole.
    if (webkit_context_menu_item_get_submenu(item)) out.kind = MenuItemKind::Submenu;
    // An action missing from kStock leaves name and label unset, but the item still reaches the
    // handler and can be kept.
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (const StockName& s : kStock) {
        if (s.action == action) {
            out.name = s.name;
            out.label = s.label;
        }
    }
    return out;
}

// The hit test's flags can combine: an image inside a link gives kind Image with both link_uri and
// source_uri set.
ContextMenuTarget target_of(WebKitWebView* view, WebKitHitTestResult* hit, const std::string& selection) {
    ContextMenuTarget t;
    if (webkit_hit_test_result_context_is_link(hit)) {
        if (const char* uri = webkit_hit_test_result_get_link_uri(hit)) t.link_uri = uri;
    }
    if (webkit_hit_test_result_context_is_image(hit)) {
        t.kind = ContextTargetKind::Image;
        if (const char* uri = webkit_hit_test_result_get_image_uri(hit)) t.source_uri = uri;
    } else if (webkit_hit_test_result_context_is_media(hit)) {
        t.kind = ContextTargetKind::Video;  // WebKit does not tell audio from video here
        if (const char* uri = webkit_hit_test_result_get_media_uri(hit)) t.source_uri = uri;
    } else if (webkit_hit_test_result_context_is_selection(hit)) {
        // Image and media win over a selection when the kind is chosen.
        t.kind = ContextTargetKind::SelectedText;
    }
    // Tested apart from the kind, so an image within a selection still carries the text. Text left
    // from an earlier menu is not passed on when nothing is selected here.
    if (webkit_hit_test_result_context_is_selection(hit)) t.selection_text = selection;
    t.editable = webkit_hit_test_result_context_is_editable(hit);
    const char* page = webkit_web_view_get_uri(view);
    t.page_uri = page ? page : "";
    return t;
}

// An added command: its action runs each time the item is chosen.
WebKitContextMenuItem* command_item(const ContextMenuItem& item, unsigned index) {
    // The index is the item's place in the edited list, which keeps names distinct within one
    // menu: after Copy and a separator, an added command becomes tarnix-menu-2.
    std::string name = "tarnix-menu-" + std::to_string(index);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // A heap copy, because the edited list is gone once on_context_menu returns, while the user
    // chooses later. The closure's destroy callback deletes it.
    auto* run = new std::function<void()>(item.action);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
            auto& f = *static_cast<std::function<void()>*>(data);
            // Calling an empty std::function would throw through GLib's C code.
            if (f) f();
        }),
        run, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
    WebKitContextMenuItem* out = webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.label.c_str(), nullptr);
    // The menu item holds its own reference, so the action and its function live as long as the
    // item.
    g_object_unref(action);
    return out;
}

}  // namespace

void TabWebview::connect_selection_watch() {
    // All frames, since a selection inside an iframe is known only to that frame's window.
    // Starting with the document and listening in the capture phase, it hears the event before
    // listeners on the clicked element can stop it.
    WebKitUserScript* script =
        webkit_user_script_new_for_world(kSelectionScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kSelectionWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    std::string signal = std::string("script-message-received::") + kSelectionHandler;
    // Connected before the handler is registered, so that no message can arrive unheard.
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_selection), this);
    webkit_user_content_manager_register_script_message_handler(content_.get(), kSelectionHandler, kSelectionWorld);
}

void TabWebview::on_selection(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto& self = *static_cast<TabWebview*>(data);
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // An empty or non-string message clears the previous selection.
    self.selection_ = text ? text : "";
    g_free(text);
}

gboolean TabWebview::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                     gpointer data) {
    auto& self = *static_cast<TabWebview*>(data);
    // Without a handler WebKit's menu appears unchanged.
    if (!self.menu_handler_) return FALSE;
    std::vector<ContextMenuItem> items;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        items.push_back(engine_item(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
    }
    ContextMenu edited(std::move(items));
    // The handler edits the list in place and must finish here, as the menu is rebuilt from it
    // right after.
    self.menu_handler_(target_of(view, hit, self.selection_), edited);
    // Our references keep WebKit's items alive while the menu is emptied.
    webkit_context_menu_remove_all(menu);
    unsigned index = 0;
    for (const ContextMenuItem& item : edited.items()) {
        // Checked before the kind, so WebKit's own separators and submenus return as the original
        // objects. Items the handler removed are simply never appended.
        if (item.engine_item) {
            webkit_context_menu_append(menu, static_cast<WebKitContextMenuItem*>(item.engine_item.get()));
        } else if (item.kind == MenuItemKind::Separator) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        } else {
            // The new item's floating reference is taken over by the menu, so nothing is released
            // here.
            webkit_context_menu_append(menu, command_item(item, index));
        }
        ++index;
    }
    // FALSE lets WebKit show the rebuilt menu; TRUE would suppress it.
    return FALSE;
}

}  // namespace tarnix::platform::gtk
