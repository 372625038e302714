// The shell view: the program's page on the app scheme, IPC with replies, events to
// the page, refused navigations and the trimmed context menu.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "config/app_context.hpp"
#include "config/embedded_shell_assets.hpp"
#include "shell_support.hpp"
#include "util/log.hpp"

namespace tarnix::platform::gtk {
namespace {

using testing::evaluate;
using testing::loaded;
using testing::page_table;
using testing::spin_until;
using testing::test_window_spec;

// The window is a plain pointer looked up in the platform, so keep the whole struct for as long as
// the window is used.
struct Engine {
    std::shared_ptr<GtkPlatform> platform;
    MainWindow* window = nullptr;
};

// Opens one window and returns once its page has loaded, so a test can run scripts straight away.
// The lookup by "main" relies on the label that test_window_spec sets.
Engine open(ShellAssets assets, const std::string& page = "index.html") {
    auto made = GtkPlatform::create(std::move(assets));
    EXPECT_TRUE(made.has_value());
    Engine e{*made, nullptr};
    auto window = e.platform->create_window(test_window_spec(page));
    EXPECT_TRUE(window.has_value());
    e.window = e.platform->main_window("main");
    EXPECT_TRUE(e.window->show());
    EXPECT_TRUE(spin_until([&] { return loaded(e.window->shell_view()); }));
    return e;
}

TEST(ShellView, ServesTheBuiltShellPageWhoseScriptsRunUnderItsPolicy) {
    const config::ShellAssetTable& table = config::embedded_shell_assets();
    const std::string csp = config::shell_csp();
    // The lambda refers to the table and the policy, so both are declared before the engine and
    // outlive it.
    Engine e = open([&](std::string_view path) { return config::serve_shell_asset(table, csp, path); });
    WebKitWebView* view = e.window->shell_view();
    EXPECT_STREQ(webkit_web_view_get_uri(view), "tarnix-app://shell/index.html");
    // The bootstrap, a module script admitted by its hash, installs the event entry.
    EXPECT_TRUE(spin_until([&] { return evaluate(view, "typeof window.__tbEmit") == "function"; }));
    EXPECT_EQ(evaluate(view, "String(window.isSecureContext)"), "true");
    // The policy came with the document: an inline script is not run.
    EXPECT_EQ(evaluate(view, "(() => { const s = document.createElement('script'); s.textContent = "
                             "'window.__inline = 1'; document.head.appendChild(s); return String(window.__inline); })()"),
              "undefined");
}

// The page reports through its title, which the tests poll. The prefix tells the paths apart:
// "reply:" for a resolved promise, "rejected:" for a failed one, "event:" for an emitted event.
// The event title also carries typeof payload, which shows whether the payload came as text or as
// an object.
const char* kEchoPage = R"(<!doctype html><title>-</title><script>
window.ask = (text) => window.webkit.messageHandlers.tarnix.postMessage(text).then(
    (r) => { document.title = 'reply:' + r; }, (e) => { document.title = 'rejected:' + e; });
window.__tbEmit = (name, payload) => { document.title = 'event:' + typeof payload + ':' + name + '|' + payload; };
</script>)";

// Read in the page: the view's own title property follows a little later.
std::string title(WebKitWebView* view) { return evaluate(view, "document.title"); }

TEST(ShellView, TheClipboardIsReadableAndOtherPermissionsAreDenied) {
    Engine e = open(page_table({{"/index.html", "<!doctype html><title>-</title>"}}));
    WebKitWebView* view = e.window->shell_view();
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "copied text");
    // The comma makes the script's value the text 'asked' and not a promise; the outcome arrives
    // later through the title.
    evaluate(view, "navigator.clipboard.readText().then((t) => { document.title = 'read:' + t; }, "
                   "(e) => { document.title = 'refused:' + e.name; }), 'asked'");
    // Waits for any change and not for "read:" alone, so a refusal ends the wait at once and its
    // name shows in the comparison below.
    EXPECT_TRUE(spin_until([&] { return title(view) != "-"; }));
    EXPECT_EQ(title(view), "read:copied text");
    evaluate(view, "Notification.requestPermission().then((p) => { document.title = 'notify:' + p; }), 'asked'");
    EXPECT_TRUE(spin_until([&] { return title(view).starts_with("notify:"); }));
    EXPECT_EQ(title(view), "notify:denied");
}

TEST(ShellView, IpcMessagesReachTheHandlerAsMainAndTheirAnswersComeBackInTheEnvelope) {
    Engine e = open(page_table({{"/index.html", kEchoPage}}));
    WebKitWebView* view = e.window->shell_view();
    struct Case {
        Result<std::string> answer;
        std::string expected;
    };
    // A native error is still a "reply:", not a "rejected:": the promise resolves and the
    // envelope's ok field carries the failure.
    std::vector<Case> cases = {
        {std::string(R"({"n":42,"s":"é"})"), R"(reply:{"ok":true,"value":{"n":42,"s":"é"}})"},
        {std::unexpected(AppError::invalid("bad input")), R"(reply:{"ok":false,"error":"bad input"})"},
    };
    for (auto& c : cases) {
        IpcSender sender;
        std::string received;
        // Answered from another thread, as the runtime's workers do.
        e.platform->set_ipc_handler([&](const IpcSender& from, std::string message, IpcReply reply) {
            // Both are written before the answering thread starts, so they are set by the time the
            // title shows the reply.
            sender = from;
            received = message;
            // The thread is detached and may outlast the handler call, so it owns what it uses:
            // the reply is moved in and the answer copied.
            std::thread([reply = std::move(reply), answer = c.answer]() mutable { reply(answer); }).detach();
        });
        // The payload goes through JSON.stringify because the handler takes text; the message
        // compared below is therefore the compact form, without the spaces written here.
        evaluate(view, R"(ask(JSON.stringify({command: "bridge", payload: {method: "getInitial", args: []}})), "")");
        ASSERT_TRUE(spin_until([&] { return title(view).starts_with("reply:"); })) << title(view);
        EXPECT_EQ(title(view), c.expected);
        EXPECT_EQ(sender.webview_label, "main");
        EXPECT_EQ(sender.window_label, "main");
        EXPECT_EQ(sender.page_url, "tarnix-app://shell/index.html");
        EXPECT_EQ(received, R"({"command":"bridge","payload":{"method":"getInitial","args":[]}})");
        // Clears the first case's title; otherwise the second case's wait would end at once on the
        // old reply.
        evaluate(view, "document.title = '-'");
    }
}

// Sends three messages that no handler answers: one whose reply is dropped within the handler, one
// whose reply is dropped on another thread, and one that is an object and not text. Each still
// settles the page's promise with ok false, so page code is not left waiting.
TEST(ShellView, AMessageThatIsNoTextOrIsDroppedUnansweredStillGetsAnAnswer) {
    Engine e = open(page_table({{"/index.html", kEchoPage}}));
    WebKitWebView* view = e.window->shell_view();
    int calls = 0;
    e.platform->set_ipc_handler([&](const IpcSender&, std::string, IpcReply) { ++calls; });  // drops the reply
    evaluate(view, "ask('{}'), ''");
    ASSERT_TRUE(spin_until([&] { return title(view).starts_with("reply:"); }));
    EXPECT_EQ(title(view), R"(reply:{"ok":false,"error":"The native side did not answer."})");
    // Dropped on another thread, as a worker that lets go of it.
    e.platform->set_ipc_handler([&](const IpcSender&, std::string, IpcReply reply) {
        ++calls;
        // Moving the reply into a local of the thread destroys it there, uncalled. The join makes
        // that happen before the handler returns.
        std::thread([r = std::move(reply)]() mutable { auto gone = std::move(r); }).join();
    });
    evaluate(view, "document.title = '-'; ask('{}'), ''");
    ASSERT_TRUE(spin_until([&] { return title(view).starts_with("reply:"); }));
    EXPECT_EQ(title(view), R"(reply:{"ok":false,"error":"The native side did not answer."})");
    // ask() passes the object on as it is, without JSON.stringify, so it arrives as something
    // other than a string.
    evaluate(view, "document.title = '-'; ask({command: 'bridge'}), ''");
    ASSERT_TRUE(spin_until([&] { return title(view).starts_with("reply:"); }));
    EXPECT_EQ(title(view), R"(reply:{"ok":false,"error":"The message could not be read."})");
    // Two and not three: the unreadable message was answered without reaching the handler.
    EXPECT_EQ(calls, 2);
}

TEST(ShellView, EventsReachThePageAsTwoTextArgumentsWithoutBeingWrittenIntoTheScript) {
    Engine e = open(page_table({{"/index.html", kEchoPage}}));
    WebKitWebView* view = e.window->shell_view();
    // The value closes a string and a call, then sets the title. Pasted into script source it
    // would leave the title 'hacked'; passed as an argument it stays plain text, and the title
    // shows it with JSON's escaped quotes.
    e.window->emit("state-changed", nlohmann::json{{"quote", "\"); document.title = 'hacked'; (\""}});
    ASSERT_TRUE(spin_until([&] { return title(view).starts_with("event:"); }));
    EXPECT_EQ(title(view), R"(event:string:state-changed|{"quote":"\"); document.title = 'hacked'; (\""})");
    // Text that is already JSON arrives as it stands, without a second round of quoting.
    e.window->emit_text("tabs", "[1,2]");
    ASSERT_TRUE(spin_until([&] { return title(view).ends_with("|[1,2]"); }));
    EXPECT_EQ(title(view), "event:string:tabs|[1,2]");
}

TEST(ShellView, NavigationsOffTheProgramsOriginAreRefused) {
    auto lines = std::make_shared<std::ostringstream>();
    // A refused navigation leaves the page as it was, so there is nothing in it to wait for. The
    // warning in the log is the sign, and it is collected in a string here.
    log::init("warn", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(*lines));
    Engine e = open(page_table({{"/index.html", kEchoPage}, {"/next.html", "<title>next</title>"}}));
    WebKitWebView* view = e.window->shell_view();
    for (std::string target : {"http://127.0.0.1:8080/", "https://example.org/a"}) {
        evaluate(view, "location.href = '" + target + "'; ''");
        ASSERT_TRUE(spin_until([&] { return lines->str().find("may not open " + target) != std::string::npos; }))
            << lines->str();
    }
    // The page still runs scripts after both refusals, and a path on its own origin opens. The
    // title can be there before the load ends, hence the wait for both.
    evaluate(view, "location.href = '/next.html'; ''");
    ASSERT_TRUE(spin_until([&] { return title(view) == "next" && loaded(view); }));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "tarnix-app://shell/next.html");
    log::init_from_env();
}

// The menu of the kinds given; separators as 0.
WebKitContextMenu* menu_of(const std::vector<int>& actions) {
    // The caller owns the menu and must unref it.
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (int a : actions) {
        webkit_context_menu_append(menu, a == 0 ? webkit_context_menu_item_new_separator()
                                                : webkit_context_menu_item_new_from_stock_action(
                                                      static_cast<WebKitContextMenuAction>(a)));
    }
    return menu;
}

std::vector<int> actions_of(WebKitContextMenu* menu) {
    // The reverse of menu_of, with separators as 0 again, so a menu can be compared with a plain
    // list.
    std::vector<int> out;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i) {
        auto* item = webkit_context_menu_get_item_at_position(menu, i);
        out.push_back(webkit_context_menu_item_is_separator(item) ? 0 : webkit_context_menu_item_get_stock_action(item));
    }
    return out;
}

// Red on the left half, blue on the right, and a blurred copy of that picture across
// the border, as the shell's glass blurs its frozen picture of a tab.
const char* kGlassPage = R"(<!doctype html><style>.halves{background:linear-gradient(to right,#f00 50%,#00f 50%)}
</style><body class=halves style='margin:0;height:100vh'><div class=halves style='position:absolute;left:220px;
top:100px;width:200px;height:100px;filter:blur(12px)'></div>)";

TEST(ShellView, WithSoftwareGlOnlyThePagePaintsWithoutCompositingAndItsGlassStillBlurs) {
    // As on a machine without a GPU, whatever this one has.
    const char* had = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    // Copied, because the pointer from g_getenv may no longer be valid once the variable is set
    // again.
    std::string kept = had ? had : "";
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "1", TRUE);
    // The variable needs to be set only while the engine and its view are made. It is put back
    // right after, before any check can end the test early and leave it to later tests.
    Engine e = open(page_table({{"/index.html", kGlassPage}}));
    if (had) {
        g_setenv("LIBGL_ALWAYS_SOFTWARE", kept.c_str(), TRUE);
    } else {
        g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    WebKitWebView* view = e.window->shell_view();
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const std::uint32_t red = 0xff0000, blue = 0x0000ff;
    // Both the red and the blue byte must be above 0x30: 0x800080 passes, while pure red 0xff0000
    // fails on its blue byte of 0.
    auto mixed = [](std::uint32_t c) { return (c >> 16) > 0x30 && (c & 0xff) > 0x30; };
    testing::Picture picture;
    // Beside the panel the border is sharp; in it, the two colours run into each other.
    EXPECT_TRUE(spin_until([&] {
        // The window is 640 wide, so the border lies at x = 320, and 318 and 322 are two pixels to
        // either side. The panel covers x 220 to 420 and y 100 to 200: y = 50 is above it and y =
        // 150 runs through its middle.
        picture = testing::draw(e.window->gtk_window());
        // The size check comes first, since at() reads the pixels without one.
        return !picture.pixels.empty() && picture.at(318, 50) == red && picture.at(322, 50) == blue &&
               mixed(picture.at(318, 150)) && mixed(picture.at(322, 150));
    })) << std::hex << picture.at(318, 150) << " " << picture.at(322, 150);
}

TEST(ShellView, TheContextMenuKeepsOnlyEditingItemsWithTheSeparatorRule) {
    const int cut = WEBKIT_CONTEXT_MENU_ACTION_CUT, copy = WEBKIT_CONTEXT_MENU_ACTION_COPY,
              paste = WEBKIT_CONTEXT_MENU_ACTION_PASTE, plain = WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
              del = WEBKIT_CONTEXT_MENU_ACTION_DELETE, all = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
              back = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, inspect = WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
              emoji = WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, link = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK;
    struct Case {
        std::vector<int> engine;
        bool editable;
        bool selection;
        bool shows;
        std::vector<int> kept;
    };
    // In the last two cases nothing is shown, but the menus differ. Without a field or a selection
    // the menu is left untouched, so all three entries remain. With a selection it is trimmed: the
    // link and inspect items go, the separator between them is then a leading one and goes too,
    // and the empty result means no menu. In the second case the separator after copy stays
    // although inspect behind it is gone.
    std::vector<Case> cases = {
        // An editable field: leading and doubled separators go, a trailing one stays.
        {{0, cut, copy, 0, 0, emoji, paste, plain, del, 0, all, 0, inspect}, true, false, true,
         {cut, copy, 0, paste, plain, del, 0, all, 0}},
        // A selection outside a field.
        {{copy, 0, inspect}, false, true, true, {copy, 0}},
        // Neither: no menu at all.
        {{back, 0, inspect}, false, false, false, {back, 0, inspect}},
        // Nothing left to show.
        {{link, 0, inspect}, false, true, false, {}},
    };
    for (const Case& c : cases) {
        WebKitContextMenu* menu = menu_of(c.engine);
        // Trims the menu in place, so the items are read back only after this call.
        EXPECT_EQ(trim_shell_menu(menu, c.editable, c.selection), c.shows);
        EXPECT_EQ(actions_of(menu), c.kept);
        g_object_unref(menu);
    }
}

}  // namespace
}  // namespace tarnix::platform::gtk
