/*
 * Runs the extension commands through the bridge against the headless engine, with real manifest
 * folders in the fixture's directory. A folder enters through a queued dialog answer, and the
 * effects are read from the settings, the profiles the engine keeps by data folder, recorded
 * window calls, events and the log. Two workspaces are open from the start, so a command naming
 * one can be checked in the other's profile. Dialog answers, script answers and failures must be
 * queued before the call that uses them. Window and tab work can finish after a command has
 * answered, so tests sync the engine or poll before they read.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "address/url_acceptance.hpp"
#include "app/extensions/extension_activation.hpp"
#include "app/extensions/extension_popups.hpp"
#include "app_fixture.hpp"
#include "crx/unpack.hpp"
#include "ublock/builtin_adblock.hpp"
#include "webview_manager/store_page_script.hpp"

using namespace tarnix;
using nlohmann::json;
namespace fs = std::filesystem;
using platform::headless::DialogAnswer;

namespace {

// Two workspaces with a shown tab each (the second one active), and unpacked
// extension folders made on demand.
struct Extensions : ::testing::Test, test::LogCapture, test::TwoWorkspaces {
    // The folder name matters beyond the disk: profile() reports extensions by it. A second call
    // with the same name overwrites the manifest.
    fs::path folder(const std::string& name, json manifest) {
        fs::path f = dir / name;
        fs::create_directories(f);
        std::ofstream(f / "manifest.json") << manifest.dump();
        return f;
    }
    fs::path data_folder(const std::string& tab) {
        // Lets pending engine work finish first, so that a view still being made is not taken for
        // a missing one. If there is none, the test is marked failed and an empty path returned,
        // which lets the caller carry on.
        engine->sync();
        auto v = engine->view("tab-" + tab);
        EXPECT_TRUE(v) << "no webview for tab " << tab;
        return v ? v->spec.data_folder : fs::path();
    }
    // The profile's extensions as "folder:on" or "folder:off", by folder name.
    std::vector<std::string> profile(const std::string& tab) {
        // Keeps the engine's order, and the tests compare whole lists, so a change in the order of
        // adding shows up as a failure too.
        std::vector<std::string> out;
        for (auto& e : engine->profile_extensions(data_folder(tab)))
            out.push_back(fs::path(e.folder).filename().string() + (e.enabled ? ":on" : ":off"));
        return out;
    }
    // For folders that are expected to load: ok() checks that the command succeeds. Tests of a
    // refused folder queue the dialog answer themselves and call error().
    json load(const fs::path& f) {
        engine->queue_dialog_answer("main", DialogAnswer::choose(f));
        return ok("loadUnpackedExtension", {second});
    }
    // Looks an entry up by its path. A missing one gives JSON null, and reading a key from that
    // gives null again, so a lookup that fails shows as a failed comparison and not as an
    // exception.
    json item(const fs::path& f) {
        for (auto& i : ok("listExtensions", {second}))
            if (i["path"] == f.string()) return i;
        return nullptr;
    }
};

// Keys in extra are merged last and win over the three basic ones.
json manifest(const std::string& name, const std::string& version, json extra = json::object()) {
    json m = {{"manifest_version", 3}, {"name", name}, {"version", version}};
    m.update(extra);
    return m;
}

}  // namespace

TEST_F(Extensions, LoadEnablePinReloadAndRemoveAcrossTwoWorkspaces) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0", {{"action", {{"default_popup", "popup.html"}}}}));
    const fs::path b = folder("beta", manifest("Beta", "1.0"));

    // Loading: listed, added to both open profiles, its engine id reported.
    json loaded = load(a);
    ASSERT_TRUE(loaded.is_object()) << loaded.dump();
    EXPECT_EQ(loaded["name"], "Alpha");
    EXPECT_EQ(loaded["enabled"], true);
    EXPECT_EQ(loaded["unpacked"], true);
    EXPECT_EQ(loaded["hasPopup"], true);
    EXPECT_EQ(loaded["pinned"], false);
    // The entry names the workspace the list was asked for, although the extension is added to the
    // profiles of both.
    EXPECT_EQ(loaded["workspaceId"], second);
    ASSERT_TRUE(loaded["extensionId"].is_string());
    EXPECT_EQ(profile(first_tab), std::vector<std::string>{"alpha:on"});
    EXPECT_EQ(profile(second_tab), std::vector<std::string>{"alpha:on"});
    EXPECT_TRUE(load(b).is_object());
    EXPECT_EQ(profile(first_tab), (std::vector<std::string>{"alpha:on", "beta:on"}));

    // A dismissed dialog changes nothing.
    engine->queue_dialog_answer("main", DialogAnswer::dismiss());
    EXPECT_TRUE(ok("loadUnpackedExtension", {second}).is_null());
    EXPECT_EQ(ok("listExtensions", {second}).size(), 2u);  // nothing bundled: no built-in entry

    // Switching off and pinning reach every open profile and the list.
    EXPECT_TRUE(ok("setExtensionEnabled", {second, b.string(), false}).is_null());
    // The command named the second workspace, yet the first one's profile must change as well. A
    // disabled extension stays in the profile, switched off.
    EXPECT_EQ(profile(first_tab), (std::vector<std::string>{"alpha:on", "beta:off"}));
    EXPECT_EQ(profile(second_tab), (std::vector<std::string>{"alpha:on", "beta:off"}));
    EXPECT_TRUE(ok("pinExtension", {second, a.string(), true}).is_null());
    EXPECT_EQ(item(a)["pinned"], true);
    EXPECT_EQ(item(b)["enabled"], false);

    // Reloading reads the folder again and keeps the user's choices.
    std::ofstream(a / "manifest.json") << manifest("Alpha Two", "2.0").dump();
    EXPECT_TRUE(ok("reloadExtension", {second, a.string()}).is_null());
    EXPECT_EQ(item(a)["version"], "2.0");
    EXPECT_EQ(item(a)["name"], "Alpha Two");
    // The pin is the user's choice and outlives the reload. Whether there is a popup comes from
    // the manifest, and the new one has no action, so hasPopup turns false.
    EXPECT_EQ(item(a)["pinned"], true);
    EXPECT_EQ(item(a)["hasPopup"], false);
    EXPECT_EQ(error("reloadExtension", {second, (dir / "nowhere").string()}), "Extension not found");

    // Removing takes it out of every open profile; the unpacked folder stays.
    EXPECT_EQ(ok("unloadExtension", {second, a.string()}), true);
    EXPECT_EQ(profile(first_tab), std::vector<std::string>{"beta:off"});
    EXPECT_EQ(profile(second_tab), std::vector<std::string>{"beta:off"});
    EXPECT_TRUE(fs::exists(a / "manifest.json"));
    // The entry is already gone, so a repeated removal answers false instead of an error.
    EXPECT_EQ(ok("unloadExtension", {second, a.string()}), false);
    EXPECT_TRUE(item(a).is_null());
}

TEST_F(Extensions, APassRunsOncePerWorkspaceAndChangeAndKeepsWhatTheListNames) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0"));
    ASSERT_TRUE(load(a).is_object());
    // Baseline taken after loading. It is compared again below to show that opening another tab
    // adds nothing through the first tab either.
    const auto adds = engine->count("tab-" + first_tab, "add_extension");
    // Another tab of the workspace makes no extension call of its own.
    auto tab = ok("createTab", {first, "https://third.test/"});
    ASSERT_TRUE(tab.is_string());
    // Without this the zero counts below could be read before the new tab has done its work, and
    // would prove nothing.
    engine->sync();
    EXPECT_EQ(engine->count("tab-" + tab.get<std::string>(), "add_extension"), 0u);
    EXPECT_EQ(engine->count("tab-" + tab.get<std::string>(), "list_extensions"), 0u);
    EXPECT_EQ(engine->count("tab-" + first_tab, "add_extension"), adds);

    // A folder the engine cannot load (gone from disk): warned about in each pass, and
    // its old copy leaves the profile.
    fs::remove_all(a);
    // Two failures, one for the pass of each open workspace. The first workspace has two tabs by
    // now but still uses up just one.
    engine->fail_next("add_extension", 2, "no manifest");
    // Writes the list back with its present value: the write alone starts the passes, with no
    // difference in the list needed.
    EXPECT_TRUE(ok("updateSettings", {{{"userExtensions", app::snapshot_state(*app).settings["userExtensions"]}}}).is_null());
    EXPECT_TRUE(profile(second_tab).empty());
    EXPECT_NE(log_text.str().find("extension " + a.string() + " could not be loaded: "), std::string::npos) << log_text.str();

    // Entries without a text path never reach a profile; a bad folder is refused with its text.
    const fs::path bad = folder("bad", json::object());
    // The command wants a workspace id. Without one it is refused, and no dialog answer has been
    // queued for it.
    EXPECT_EQ(error("loadUnpackedExtension", json::array()), "argument 1 must be text");
    engine->queue_dialog_answer("main", DialogAnswer::choose(bad));
    // The folder has a manifest, but an empty object without a name. The error carries the reason
    // so that the page can show it.
    EXPECT_EQ(error("loadUnpackedExtension", {second}), "its manifest.json file doesn't give the extension a name.");
}

// Follows one toolbar popup from its hidden start through measuring and showing to closing. The
// label contains the extension id, so using the button again finds the popup that is already open.
TEST_F(Extensions, APopupOpensSizedByItsProbesAndClosesWhenItLosesTheForeground) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0", {{"action", {{"default_popup", "/popup.html"}}}}));
    const std::string id = load(a)["extensionId"].get<std::string>();
    const std::string label = "extension-popup-" + id;
    // The anchor is given relative to the main window, so this position is added to it in the
    // bounds expected below.
    engine->set_window_position("main", 100, 50);
    // Every probe gets the same answer, so two measurements in a row agree and the popup can
    // settle on 320 by 200.
    engine->answer_scripts_in(label, std::string("[320, 200]"));

    const json anchor = {{"x", 1000}, {"y", 10}, {"width", 32}, {"height", 32}};
    EXPECT_TRUE(ok("activateExtension", {second, a.string(), anchor}).is_null());
    engine->sync();
    auto built = engine->calls_of(label);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built[0].op, "create_popup_window");
    // The manifest says "/popup.html" with a leading slash, but the address has a single slash
    // after the id.
    EXPECT_EQ(built[0].args["url"], "chrome-extension://" + id + "/popup.html");
    // The button's right edge is 100 + 1000 + 32 = 1132, and 1132 - 400 gives the left edge 732.
    // The top is 50 + 10 + 32 + 4 = 96.
    EXPECT_EQ(built[0].args["bounds"], json({732, 96, 400, 600}));  // right edge under the button's, 4 px below
    // Starts hidden, so the provisional 400 by 600 window is not seen before the page has been
    // measured.
    EXPECT_EQ(built[0].args["visible"], false);
    EXPECT_EQ(built[0].args["dataFolder"], (dir / "profiles" / second).string());
    // The same colour as --surface-1 in the dark theme table, so the window matches the page
    // before its styles apply.
    EXPECT_EQ(built[0].args["background"], json({37, 37, 38}));
    // The workspace blocks WebRTC (the default): so does its popup, for an engine without switches too.
    ASSERT_TRUE(engine->view(label));
    EXPECT_TRUE(engine->view(label)->spec.block_webrtc);

    // Two equal measurements: sized, kept under the anchor, shown and focused.
    ASSERT_TRUE(eventually([&] { return engine->foreground_window() == label; }));
    bool placed = false;
    // The resize is searched for among the popup's calls, since its place in the sequence is not
    // fixed. The right edge stays at 1132 while the width shrinks to 320, which moves the left
    // edge to 812.
    for (auto& c : engine->calls_of(label))
        placed = placed || (c.op == "set_inner_rect" && c.args == json({{"x", 812}, {"y", 96}, {"width", 320}, {"height", 200}}));
    EXPECT_TRUE(placed);
    EXPECT_TRUE(engine->window_flags(label).visible);

    // The main window comes to the front: the popup closes.
    engine->set_foreground("main");
    ASSERT_TRUE(eventually([&] { return engine->window(label) == nullptr; }));

    // The same button twice: the second use closes the popup and opens nothing.
    EXPECT_TRUE(ok("activateExtension", {second, a.string(), anchor}).is_null());
    ASSERT_TRUE(eventually([&] { return engine->window(label) != nullptr; }));
    // Taken while the popup is open. An equal count after the second use shows that the window was
    // closed and not closed and built again.
    const auto builds = engine->count(label, "create_popup_window");
    EXPECT_TRUE(ok("activateExtension", {second, a.string(), anchor}).is_null());
    ASSERT_TRUE(eventually([&] { return engine->window(label) == nullptr; }));
    EXPECT_EQ(engine->count(label, "create_popup_window"), builds);

    // Switched off: refused by name.
    EXPECT_TRUE(ok("setExtensionEnabled", {second, a.string(), false}).is_null());
    EXPECT_EQ(error("activateExtension", {second, a.string(), anchor}), "Alpha is turned off. Turn it on in Extensions.");
}

TEST_F(Extensions, APopupInAWorkspaceBehindALoginProxyPresentsTheLocalProxysCredential) {
    // A login makes the workspace's tabs go through the local forwarding proxy, which
    // lets in only clients that present its own credential.
    json proxy = {{"protocol", "http"}, {"host", "proxy.test"}, {"port", 8080}, {"username", "user"}, {"password", "pw"}};
    EXPECT_TRUE(ok("updateWorkspace", {second, {{"proxy", proxy}}}).is_null());
    // The tab takes on the proxy after the command has answered. The wait looks for the loopback
    // address in place of proxy.test and leaves the port open.
    ASSERT_TRUE(eventually([&] {
        auto tab = engine->view("tab-" + second_tab);
        return tab && tab->spec.proxy_url && tab->spec.proxy_url->starts_with("http://127.0.0.1:");
    }));
    // A copy of the tab's settings, kept as the reference the popup is compared with.
    const platform::WebviewSpec tab = engine->view("tab-" + second_tab)->spec;
    ASSERT_TRUE(tab.proxy_login);

    const fs::path a = folder("alpha", manifest("Alpha", "1.0", {{"action", {{"default_popup", "popup.html"}}}}));
    const std::string label = "extension-popup-" + load(a)["extensionId"].get<std::string>();
    // An empty anchor is accepted too: the popup opens without a button position.
    EXPECT_TRUE(ok("activateExtension", {second, a.string(), json::object()}).is_null());
    ASSERT_TRUE(eventually([&] { return engine->view(label).has_value(); }));
    const platform::WebviewSpec popup = engine->view(label)->spec;
    ASSERT_TRUE(popup.proxy_url);
    // Compared as a prefix, so the popup's address may carry more after the tab's, but has to lead
    // to the same local proxy.
    EXPECT_TRUE(popup.proxy_url->starts_with(*tab.proxy_url)) << *popup.proxy_url;
    EXPECT_TRUE(popup.proxy_login == tab.proxy_login);  // the secret stays out of the failure text
}

TEST_F(Extensions, APopupOfAWorkspaceWhoseIdNamesNoFolderIsRefusedAsItsTabsAre) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0", {{"action", {{"default_popup", "popup.html"}}}}));
    const std::string label = "extension-popup-" + load(a)["extensionId"].get<std::string>();
    // An id from a damaged database: the profile folder would be outside the profiles folder.
    {
        // s holds the state lock, and the braces release it before the command below needs the
        // state. Both ids change together, so the active id still names an existing workspace.
        auto s = lock_state(*app);
        s->workspaces.back().id = "../outside";
        s->active_workspace_id = "../outside";
    }
    // Profile folders are made as profiles/<id>, so this id would lead to a sibling of the
    // profiles folder. The command has to fail before a window is created, as the count below
    // confirms.
    EXPECT_EQ(error("activateExtension", {"../outside", a.string(), json::object()}),
              "The workspace id \"../outside\" cannot name a profile folder.");
    EXPECT_EQ(engine->count(label, "create_popup_window"), 0u);
}

TEST_F(Extensions, AnExtensionPageAPageAsksForOpensAsPopupOrTabOrIsRefused) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0", {{"action", {{"default_popup", "popup.html"}}},
                                                                 {"options_page", "options.html"}}));
    const std::string id = load(a)["extensionId"].get<std::string>();
    const std::string popup = "chrome-extension://" + id + "/popup.html";
    // What counts is the path registered as the popup. A doubled slash or another query still
    // matches, while uilocation=tab in the query asks for a tab, and the options page is not the
    // popup at all.
    EXPECT_TRUE(app::is_popup_page_url(popup));
    EXPECT_TRUE(app::is_popup_page_url("chrome-extension://" + id + "//popup.html?x=1"));
    EXPECT_FALSE(app::is_popup_page_url(popup + "?uilocation=tab"));
    EXPECT_FALSE(app::is_popup_page_url("chrome-extension://" + id + "/options.html"));

    // The registered popup page, asked for as a new window: an ExtensionPage popup in the page's workspace.
    ASSERT_TRUE(engine->new_window("tab-" + second_tab, {popup, true, false, ""}));
    // The "-out-" part separates popups asked for by a page from the toolbar popup, whose label
    // ends with the id.
    const std::string prefix = "extension-popup-" + id + "-out-";
    // The rest of the label is not known beforehand, so each call searches the open windows again.
    // An empty result means that no such popup is open.
    auto popup_label = [&]() -> std::string {
        for (auto& l : engine->window_labels())
            if (l.starts_with(prefix)) return l;
        return "";
    };
    ASSERT_TRUE(eventually([&] { return !popup_label().empty(); }));
    // The popup uses the profile of the page that asked for it, here the second workspace's.
    EXPECT_EQ(engine->calls_of(popup_label()).at(0).args["dataFolder"], (dir / "profiles" / second).string());

    // Asked as a tab: a new active tab of that workspace, the popups left alone.
    const auto tabs_before = app::snapshot_state(*app).workspaces.back().tabs.size();
    ASSERT_TRUE(engine->fire("tab-" + second_tab, platform::page::OpenExtensionPage{popup + "?uilocation=tab"}));
    ASSERT_TRUE(eventually([&] { return app::snapshot_state(*app).workspaces.back().tabs.size() == tabs_before + 1; }));
    EXPECT_EQ(app::snapshot_state(*app).workspaces.back().tabs.back().url, popup + "?uilocation=tab");

    // A page of an extension nobody loaded: refused.
    const std::string unknown = "chrome-extension://" + std::string(32, 'c') + "/x.html";
    ASSERT_TRUE(engine->fire("tab-" + second_tab, platform::page::OpenExtensionPage{unknown}));
    // The refusal opens nothing to wait for, so the log line is the sign that the request has been
    // dealt with. Only then does an unchanged tab count mean something.
    ASSERT_TRUE(eventually([&] { return log_text.str().find("refused address: " + unknown) != std::string::npos; }));
    EXPECT_EQ(app::snapshot_state(*app).workspaces.back().tabs.size(), tabs_before + 1);

    // A popup's link to another page of the extension: the popup stays, a tab opens.
    ASSERT_TRUE(engine->request_new_window(popup_label(), "chrome-extension://" + id + "/options.html"));
    ASSERT_TRUE(eventually([&] { return app::snapshot_state(*app).workspaces.back().tabs.size() == tabs_before + 2; }));
    // Opening a tab from the popup's own link must not close the popup.
    EXPECT_FALSE(popup_label().empty());
}

TEST_F(Extensions, WithoutTheBundledAdBlockerItsEntryAndPagesAreAbsent) {
    // A null result stands for "not bundled": the fixture's directory has no blocker folder.
    EXPECT_EQ(ublock::locate_builtin_adblock(dir.path()), nullptr);
    // The usual case on the desktop: a note, not a warning.
    EXPECT_NE(log_text.str().find("INFO tarnix_browser::ublock: uBlock Origin is not bundled: no ad blocking"), std::string::npos)
        << log_text.str();
    EXPECT_EQ(ok("listExtensions", {first}), json::array());
    EXPECT_EQ(error("openAdblockPopup", json::array()), "uBlock Origin not found");
    EXPECT_EQ(error("openAdblockDashboard", json::array()), "uBlock Origin is not running yet. Open a page first.");
    // The built-in entry is addressed by a fixed name where user extensions are addressed by their
    // folder path.
    EXPECT_EQ(error("activateExtension", {first, "ublock-origin"}), "uBlock Origin is not running yet. Open a page first.");
    EXPECT_EQ(app->webviews()->adblock_state(first), webview_manager::WebviewManager::AdblockState::NotInstalled);
    // The built-in entry's pin is a setting of its own.
    EXPECT_TRUE(ok("pinExtension", {first, "ublock-origin", false}).is_null());
    // Stored under its own key, so pinning the built-in entry must not create a list of user
    // extensions.
    EXPECT_EQ(app::snapshot_state(*app).settings["ublockPinned"], false);
    EXPECT_FALSE(app::snapshot_state(*app).settings.contains("userExtensions"));
}

TEST_F(Extensions, TheBundledAdBlockerIsAddedOnceAndFollowsAdBlocking) {
    const fs::path resources = dir / "resources";
    fs::create_directories(resources / ublock::resource_folder);
    std::ofstream(resources / ublock::resource_folder / "manifest.json") << manifest("uBlock Origin", "1.62.0").dump();
    auto adblock = ublock::locate_builtin_adblock(resources);
    ASSERT_TRUE(adblock);
    EXPECT_EQ(adblock->version, "1.62.0");
    app->webviews()->set_builtin_adblock(adblock);
    app->webviews()->set_adblock_ready_limit(std::chrono::milliseconds(0));
    // Switched off before the third workspace exists, so its profile receives the blocker in the
    // disabled state from the beginning.
    EXPECT_TRUE(ok("updateSettings", {{{"adBlockerEnabled", false}}}).is_null());

    // The first two workspaces opened before the blocker was set. A new one shows what a profile
    // gets when the blocker is known from the start.
    const std::string third = ok("createWorkspace", {json::object()}).get<std::string>();
    const std::string third_tab = app::snapshot_state(*app).workspaces.back().tabs.at(0).id;
    ASSERT_TRUE(eventually([&] { return engine->view("tab-" + third_tab).has_value(); }));
    EXPECT_EQ(profile(third_tab), std::vector<std::string>{"ublock0:off"});
    json entry = ok("listExtensions", {third}).at(0);
    EXPECT_EQ(entry["builtin"], true);
    EXPECT_EQ(entry["installed"], true);
    EXPECT_EQ(entry["enabled"], false);
    // By now the engine has reported an id. It is also what the dashboard command further down
    // depends on.
    EXPECT_EQ(entry["id"], *ublock::adblock_extension_id());

    // The user's list changing does not take it out of the profile.
    const fs::path a = folder("alpha", manifest("Alpha", "1.0"));
    ASSERT_TRUE(load(a).is_object());
    // A pass over the user's list has to leave the built-in entry alone, although that list does
    // not name it. The blocker comes first because it was there first.
    EXPECT_EQ(profile(third_tab), (std::vector<std::string>{"ublock0:off", "alpha:on"}));
    // The dashboard opens in a tab now that an id is known.
    EXPECT_TRUE(ok("openAdblockDashboard", json::array()).is_null());
    EXPECT_EQ(app::snapshot_state(*app).workspaces.back().tabs.back().url,
              "chrome-extension://" + *ublock::adblock_extension_id() + "/dashboard.html");
    // This id is held outside the fixture, so it would outlast this test. Clearing it lets later
    // tests start with no blocker known.
    address::set_builtin_adblock_id(std::nullopt);
}

TEST_F(Extensions, AnEngineWithoutExtensionsGivesItsErrorAndChangesNothing) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0"));
    ASSERT_TRUE(load(a).is_object());
    // Taken with one extension loaded, so that pinning, disabling or unloading it would show as a
    // difference at the end.
    const json settings = app::snapshot_state(*app).settings;
    // Switched off only after loading, because loading itself needs an engine that runs
    // extensions.
    engine->set_runs_extensions(false);
    const std::pair<const char*, json> calls[] = {
        {"listExtensions", {second}},
        {"activateExtension", {second, a.string()}},
        {"openAdblockPopup", json::array()},
        {"openAdblockDashboard", json::array()},
        {"pinExtension", {second, a.string(), true}},
        {"setExtensionEnabled", {second, a.string(), false}},
        {"reloadExtension", {second, a.string()}},
        {"unloadExtension", {second, a.string()}},
        {"loadUnpackedExtension", {second}},
        {"updateExtensions", json::array()},
    };
    // The error is made from the method's name, so one loop can check all ten commands. They are
    // refused even where their arguments are valid.
    for (const auto& [method, args] : calls)
        EXPECT_EQ(error(method, args), std::string("not supported by this engine: ") + method);
    EXPECT_EQ(app::snapshot_state(*app).settings, settings);
    // Loading must be refused before it asks for a folder, or the user would choose one for
    // nothing.
    EXPECT_EQ(engine->open_dialogs("main"), 0u);
}

TEST_F(Extensions, UpdatingWithOnlyUnpackedExtensionsReloadsThemAndAsksNoStore) {
    const fs::path a = folder("alpha", manifest("Alpha", "1.0"));
    ASSERT_TRUE(load(a).is_object());
    std::ofstream(a / "manifest.json") << manifest("Alpha", "1.1").dump();
    EXPECT_TRUE(ok("updateExtensions", json::array()).is_null());
    // The version comes from the rewritten manifest, so updating an unpacked extension means
    // reading its folder again.
    EXPECT_EQ(item(a)["version"], "1.1");
    ASSERT_TRUE(eventually([&] { return !events("tb:notice").empty(); }));
    EXPECT_EQ(events("tb:notice").back(), "Extensions updated");
}

// Each kind measures something else. The ad blocker popup gives a height that must exceed 50 and
// is capped at 600. An extension page gives a width that must exceed 100 and is capped at 800. An
// extension popup gives a width and height pair, with small values raised to 25, as in [10, 700],
// which becomes 25 by 600.
TEST(PopupProbes, AnswersAreReadByTheKindsRules) {
    using app::PopupKind;
    using M = app::PopupMeasurement;
    struct Case {
        PopupKind kind;
        // The raw text a probe script returns, read as JSON. Blanks around it are allowed, and
        // text that does not parse counts as no measurement.
        const char* answer;
        // Width first, then height. Nothing in one of them means the kind does not measure that
        // side; nothing at all means the answer is unusable.
        std::optional<M> want;
    } cases[] = {
        {PopupKind::AdblockPopup, "50", std::nullopt},
        {PopupKind::AdblockPopup, "51", M{std::nullopt, 51}},
        {PopupKind::AdblockPopup, "900", M{std::nullopt, 600}},
        {PopupKind::AdblockPopup, "null", std::nullopt},
        {PopupKind::ExtensionPopup, "[1200, 5]", std::nullopt},
        {PopupKind::ExtensionPopup, "[10, 700]", M{25, 600}},
        {PopupKind::ExtensionPopup, " [320, 11] ", M{320, 25}},
        {PopupKind::ExtensionPopup, "[1, 2, 3]", std::nullopt},
        {PopupKind::ExtensionPopup, "320", std::nullopt},
        {PopupKind::ExtensionPopup, R"({"w":1})", std::nullopt},
        {PopupKind::ExtensionPage, "100", std::nullopt},
        {PopupKind::ExtensionPage, "101", M{101, std::nullopt}},
        {PopupKind::ExtensionPage, "1024", M{800, std::nullopt}},
        {PopupKind::ExtensionPage, "not json", std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the answer text into a failure message, since all rows share the same check.
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(app::read_popup_measurement(c.kind, c.answer), c.want);
    }
}

TEST(PopupColours, TheThemeScriptCarriesTheTable) {
    // The argument says whether the theme is light, so false gives the dark table.
    const std::string dark = app::popup_theme_script(app::popup_colours(false));
    const std::string light = app::popup_theme_script(app::popup_colours(true));
    EXPECT_NE(dark.find("color-scheme:dark !important;"), std::string::npos);
    EXPECT_NE(dark.find("--surface-1:rgb(37 37 38) !important;"), std::string::npos);
    EXPECT_NE(light.find("color-scheme:light !important;"), std::string::npos);
    EXPECT_NE(light.find("--border-4:rgb(207 207 207) !important;"), std::string::npos);
    EXPECT_TRUE(dark.starts_with("(()=>{const css=\":root{"));
}

TEST_F(Extensions, EveryTabCarriesTheStorePageScriptFirstForItsMainFrame) {
    ASSERT_TRUE(eventually([&] { return engine->view("tab-" + second_tab).has_value(); }));
    const platform::WebviewSpec tab = engine->view("tab-" + second_tab)->spec;
    ASSERT_FALSE(tab.init_scripts.empty());
    // The position matters as well as the presence: the store page script has to come before the
    // tab's other scripts.
    EXPECT_EQ(tab.init_scripts.front().source, webview_manager::store_page_script());
    EXPECT_TRUE(tab.init_scripts.front().main_frame_only);
    // The host is looked for with its quotes, so it must stand in the script as a complete string
    // and not as part of a longer one.
    EXPECT_NE(tab.init_scripts.front().source.find("\"chromewebstore.google.com\""), std::string::npos);
}

TEST_F(Extensions, AStorePackageCaughtInATabStartsAnInstallOffThePump) {
    // Points at a loopback port where no server is expected, so the install fails without needing
    // an outside network.
    ASSERT_TRUE(engine->fire("tab-" + second_tab, platform::page::StoreDownload{"https://127.0.0.1:1/pkg.crx"}));
    // Waits for a second notice, the one about the outcome. Only the first has a fixed text here,
    // so only that one is compared.
    ASSERT_TRUE(eventually([&] { return events("tb:notice").size() >= 2; }));
    auto notices = events("tb:notice");
    EXPECT_EQ(notices[0], "Getting the extension\u2026");
    // Checked after the outcome notice: a failed install must not leave even an empty list behind.
    EXPECT_FALSE(app::snapshot_state(*app).settings.contains("userExtensions"));
}
