/*
 * Saves whole application states to a temporary database and loads them again, checking both the
 * returned state and the rows in between. Secrets pass through a test protection object, so a save
 * seals them and a load with the same object opens them. A load can also fill a Preserved with
 * stored texts it could not read; handing that same object to the later saves is what keeps those
 * texts from being overwritten by defaults. Tests that expect warnings capture the log while they
 * run.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "address/json_readers.hpp"
#include "secrets/secrets.hpp"
#include "state/workspace_ops.hpp"
#include "store/kv.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "temp_dir.hpp"
#include "util/log.hpp"

using namespace tarnix;
using namespace tarnix::store;
using desktop::TestDataProtection;

namespace {

// The store is declared after the directory, so it is destroyed before the directory that holds
// its file. All loads and saves of one Db share one protection object, because a secret sealed by
// another instance cannot be opened here.
struct Db {
    tarnix::testing::TempDir dir;
    Store store = *open_store(dir / "tarnix.db");
    TestDataProtection protection;

    void exec(std::string_view sql) {
        auto c = store.connection();
        auto r = (*c)->exec(sql);
        ASSERT_TRUE(r) << r.error().display();
    }
    // Returns the first column of all rows, joined with semicolons. A value that cannot be read as
    // text shows as "?" and an SQL NULL as "NULL", so a test can tell NULL from an empty string.
    std::string rows(std::string_view sql) {
        auto c = store.connection();
        auto s = (*c)->prepare(sql);
        EXPECT_TRUE(s) << s.error().display();
        std::string out;
        while (*s->step()) {
            if (!out.empty()) out += ";";
            out += s->optional_text_at(0).value_or("?").value_or("NULL");
        }
        return out;
    }
    // A failed load marks the test as failed and returns an empty state, so the caller never
    // dereferences a missing value. Tests that index into the workspaces check the size first
    // where it is in doubt.
    state::AppState load(Preserved* preserved = nullptr) {
        auto s = load_state(store, protection, preserved);
        EXPECT_TRUE(s) << s.error().display();
        return s.value_or(state::AppState{});
    }
    // Pass the Preserved that load filled. The save compares against it to decide whether a stored
    // text stays or is replaced.
    void save(const state::AppState& s, Preserved& preserved) {
        auto r = save_snapshot(store, s, protection, preserved);
        ASSERT_TRUE(r) << r.error().display();
    }
    // Saves with nothing preserved, so the rows are written from the state alone.
    void save(const state::AppState& s) {
        Preserved none;
        save(s, none);
    }
};

// Collects the store's log lines for the test's duration.
class LogCapture {
public:
    // Must be constructed before the load whose warnings are wanted: it replaces the logger's
    // setup with one that writes to out_ from level warn upwards.
    LogCapture() {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        tarnix::log::init("warn", false, sink_);
    }
    // Sets the log up again without the sink. This runs before the members are destroyed, so later
    // log lines do not go to a stream that is gone.
    ~LogCapture() { tarnix::log::init(tarnix::log::default_filter, false); }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    spdlog::sink_ptr sink_;
};

// Builds a workspace with predictable ids: workspace("ws_a", 2) has the tabs ws_a-t0 and ws_a-t1,
// the last one active. The partition is set again because new_workspace made it before the id was
// replaced. The creation time has a fraction of 123 ms, so a round trip that loses milliseconds
// shows up.
state::Workspace workspace(std::string id, int tabs) {
    auto ws = state::new_workspace("W " + id, "#123456", "briefcase");
    ws.id = id;
    ws.partition = "persist:" + id;
    ws.created_at = 1704067200123;
    for (int t = 0; t < tabs; ++t) {
        state::Tab tab;
        tab.id = id + "-t" + std::to_string(t);
        tab.workspace_id = id;
        tab.url = "https://example.com/" + std::to_string(t);
        tab.title = "Tab " + std::to_string(t);
        ws.tabs.push_back(tab);
    }
    if (tabs) ws.active_tab_id = ws.tabs.back().id;
    // Has to come after the tabs and the active id are in place, since it works on the references
    // between them.
    state::repair_tab_refs(ws);
    return ws;
}

// The settings start with all defaults filled in. Loading fills them in too, so a saved and a
// loaded state can be compared with plain equality. The second workspace is active, which keeps
// "active" apart from "first".
state::AppState two_workspaces() {
    state::AppState s;
    s.workspaces = {workspace("ws_a", 2), workspace("ws_b", 3)};
    s.active_workspace_id = "ws_b";
    s.settings = address::settings_with_defaults(nlohmann::json::object());
    return s;
}

}  // namespace

TEST(LoadState, EmptyDatabaseGivesOnePersonalWorkspace) {
    Db db;
    auto s = db.load();
    ASSERT_EQ(s.workspaces.size(), 1u);
    const auto& ws = s.workspaces[0];
    EXPECT_EQ(ws.name, "Personal");
    EXPECT_EQ(ws.color, "#7c5cff");
    EXPECT_EQ(ws.icon, "user");
    EXPECT_EQ(ws.partition, "persist:" + ws.id);
    ASSERT_EQ(ws.tabs.size(), 1u);
    EXPECT_EQ(ws.tabs[0].url, "about:tbrowser");
    EXPECT_EQ(ws.active_tab_id, ws.tabs[0].id);
    // No row names an active workspace, so the new one has to be made active as well; its id is
    // generated, hence the comparison with ws.id and not with a fixed text.
    EXPECT_EQ(s.active_workspace_id, ws.id);
    EXPECT_EQ(s.settings, address::settings_with_defaults(nlohmann::json::object()));
    EXPECT_TRUE(s.boosts.empty());
    // Loading writes nothing.
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM profiles"), "0");
}

TEST(SaveState, RoundTripKeepsTheWholeState) {
    Db db;
    auto s = two_workspaces();
    s.workspaces[0].proxy = state::ProxyConfig{"socks5", "proxy.example", 1080, "me", "pässword", "Europe/Berlin", {}};
    s.workspaces[0].extra["avatar"] = "cat";
    // A key whose value is null has to survive as a key; dropping nulls on the way would make the
    // loaded state unequal.
    s.workspaces[0].extra["nothing"] = nullptr;
    s.workspaces[1].timezone = "Asia/Tokyo";
    s.workspaces[1].tabs[1].pinned = true;
    s.workspaces[1].tabs[1].favicon = "https://example.com/f.ico";
    s.workspaces[1].tabs[1].group_id = "grp_1";
    s.workspaces[1].tabs[1].last_active_at = 99;
    s.settings["aiApiKey"] = "sk-secret";
    // Keys the program does not know are carried through the settings unchanged, nested values
    // included.
    s.settings["custom"] = {{"nested", 1.5}};
    state::Boost boost;
    boost.id = "boost_1";
    boost.origin = "https://example.com";
    boost.css = "body{}";
    boost.enabled = true;
    s.boosts.push_back(boost);
    db.save(s);
    auto loaded = db.load();
    EXPECT_EQ(loaded.workspaces, s.workspaces);
    EXPECT_EQ(loaded.active_workspace_id, s.active_workspace_id);
    EXPECT_EQ(loaded.settings, s.settings);
    EXPECT_EQ(loaded.boosts, s.boosts);
    // No secret in the clear anywhere in the database.
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM profiles WHERE extra LIKE '%pässword%' OR proxy_password LIKE '%pässword%'"), "0");
    // Not even the key "password" may be in the JSON. The password has its own column, and a
    // second copy in extra could disagree with it.
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM profiles WHERE extra LIKE '%password%'"), "0");
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM kv WHERE value LIKE '%sk-secret%'"), "0");
    // The sealed form starts with the six characters "dpapi:", which is how a sealed text is told
    // from a plain one.
    EXPECT_EQ(db.rows("SELECT substr(proxy_password, 1, 6) FROM profiles WHERE id = 'ws_a'"), "dpapi:");
}

TEST(SaveState, RowValues) {
    Db db;
    auto s = two_workspaces();
    s.workspaces[0].created_at = 0;
    s.workspaces[1].created_at = 1704067200000;
    // An active id that names no tab is allowed in the state. No tab row is then marked active,
    // hence "000" for the three tabs below.
    s.workspaces[1].active_tab_id = "gone";
    db.save(s);
    // The two digits are is_default and is_active. ws_a is first in the list and so the default,
    // "10"; ws_b is the active workspace, "01".
    EXPECT_EQ(db.rows("SELECT id || ' ' || is_default || is_active || ' ' || created_at FROM profiles ORDER BY id"),
              "ws_a 10 1970-01-01T00:00:00+00:00;ws_b 01 2024-01-01T00:00:00+00:00");
    EXPECT_EQ(db.rows("SELECT group_concat(is_active, '') FROM tabs WHERE profile_id = 'ws_b'"), "000");
    EXPECT_EQ(db.rows("SELECT group_concat(position, '') FROM (SELECT position FROM tabs WHERE profile_id = 'ws_a' ORDER BY position)"), "01");
    s.workspaces[0].created_at = 1704067200123;
    db.save(s);  // an existing row keeps its creation time
    EXPECT_EQ(db.rows("SELECT created_at FROM profiles WHERE id = 'ws_a'"), "1970-01-01T00:00:00+00:00");
    auto extra = nlohmann::json::parse(db.rows("SELECT extra FROM profiles WHERE id = 'ws_a'"));
    // extra holds what has no column of its own. Names, colors, timezone and locale live in
    // columns, tabs in their own table, and the proxy status is not stored there at all.
    for (auto key : {"tabs", "proxyStatus", "id", "name", "color", "timezone", "locale"}) EXPECT_FALSE(extra.contains(key)) << key;
    EXPECT_TRUE(extra.contains("archivedTabs"));
    EXPECT_TRUE(extra.contains("partition"));
}

TEST(SaveState, ProxyColumns) {
    struct Case {
        const char* name;
        std::optional<state::ProxyConfig> proxy;
        const char* columns;  // url | user | password prefix
    };
    // A host made only of white space counts as no proxy, Unicode spaces included, and then the
    // login is dropped too. The host is trimmed only for that test: " host " goes into the address
    // with its spaces. An empty user or password becomes NULL, not an empty string.
    const Case cases[] = {
        {"none", std::nullopt, "NULL|NULL|NULL"},
        {"blank host", state::ProxyConfig{"http", "   ", 8080, "me", "pw", {}, {}}, "NULL|NULL|NULL"},
        {"Unicode blank host", state::ProxyConfig{"http", "\u3000\u00a0\u2003", 8080, "me", "pw", {}, {}},
         "NULL|NULL|NULL"},
        {"empty login", state::ProxyConfig{"http", " host ", 8080, "", "", {}, {}}, "http:// host :8080|NULL|NULL"},
        {"login", state::ProxyConfig{"socks5", "h", 1, "me", "pw", {}, {}}, "socks5://h:1|me|dpapi:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db db;
        auto s = two_workspaces();
        s.workspaces[0].proxy = c.proxy;
        db.save(s);
        EXPECT_EQ(db.rows("SELECT coalesce(proxy_url, 'NULL') || '|' || coalesce(proxy_username, 'NULL') || '|' || "
                          "coalesce(substr(proxy_password, 1, 6), 'NULL') FROM profiles WHERE id = 'ws_a'"),
                  c.columns);
        // Looks for the password as a quoted JSON string, so the two letters inside some other
        // word do not count.
        EXPECT_EQ(db.rows("SELECT count(*) || '' FROM profiles WHERE extra LIKE '%\"pw\"%'"), "0");
    }
}

// The workspace itself is saved, with its incognito flag and its temporary partition, but neither
// its open tabs nor its archived ones reach the database.
TEST(SaveState, IncognitoWorkspaceKeepsNoTabs) {
    Db db;
    auto s = two_workspaces();
    s.workspaces[1].incognito = true;
    s.workspaces[1].partition = "temp:ws_b";
    state::ArchivedTab archived;
    archived.id = "old";
    archived.url = "https://old/";
    s.workspaces[1].archived_tabs.push_back(archived);
    db.save(s);
    EXPECT_EQ(db.rows("SELECT count(*) || '' FROM tabs WHERE profile_id = 'ws_b'"), "0");
    auto extra = nlohmann::json::parse(db.rows("SELECT extra FROM profiles WHERE id = 'ws_b'"));
    EXPECT_EQ(extra["incognito"], true);
    EXPECT_EQ(extra["partition"], "temp:ws_b");
    EXPECT_FALSE(extra.contains("archivedTabs"));
    // Back after a restart with one tab at the home address.
    auto loaded = db.load();
    ASSERT_EQ(loaded.workspaces[1].tabs.size(), 1u);
    EXPECT_EQ(loaded.workspaces[1].tabs[0].url, "about:tbrowser");
}

TEST(SaveState, VanishedWorkspaceKeepsItsRowAndComesBack) {
    Db db;
    auto s = two_workspaces();
    db.save(s);
    s.workspaces.erase(s.workspaces.begin() + 1);
    s.active_workspace_id = "ws_a";
    db.save(s);
    // A save does not delete the row of a workspace that is no longer in the state, but it does
    // clear its marks: ws_b was active after the first save and is "00" now, while ws_a is both
    // default and active.
    EXPECT_EQ(db.rows("SELECT id || is_default || is_active FROM profiles ORDER BY id"), "ws_a11;ws_b00");
    auto loaded = db.load();
    ASSERT_EQ(loaded.workspaces.size(), 2u);
    EXPECT_EQ(loaded.workspaces[1].id, "ws_b");
    // Its tab rows went with the second save: it comes back with one tab at the home address.
    ASSERT_EQ(loaded.workspaces[1].tabs.size(), 1u);
    EXPECT_EQ(loaded.workspaces[1].tabs[0].url, "about:tbrowser");
}

TEST(SaveState, DuplicateTabIdDoesNotStopSaving) {
    Db db;
    auto s = two_workspaces();
    // Two workspaces now both have a tab called ws_a-t0. The save must get past the clash, and so
    // must the second one, which finds rows from the first. Which of the two tabs is kept is not
    // fixed here.
    s.workspaces[1].tabs[0].id = s.workspaces[0].tabs[0].id;
    db.save(s);
    s.workspaces[0].name = "renamed";
    db.save(s);
    EXPECT_EQ(db.rows("SELECT name FROM profiles WHERE id = 'ws_a'"), "renamed");
}

TEST(SaveState, FailedProtectionStopsTheSaveAndChangesNothing) {
    struct Case {
        bool proxy_password, ai_key;
        const char* error;
    };
    const Case cases[] = {
        {true, false, "Linux could not protect the proxy password: the keyring is locked"},
        {false, true, "Linux could not protect the AI key: the keyring is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Db db;
        auto s = two_workspaces();
        db.save(s);
        s.workspaces[0].name = "renamed";
        if (c.proxy_password) s.workspaces[0].proxy = state::ProxyConfig{"http", "h", 1, "u", "pw", {}, {}};
        if (c.ai_key) s.settings["aiApiKey"] = "sk-1";
        // Switched on only after a first good save, so there is a row with the old name to compare
        // with. Each case sets one secret, which makes the error name that secret.
        db.protection.set_failing(true);
        Preserved none;
        auto r = save_snapshot(db.store, s, db.protection, none);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
        EXPECT_EQ(r.error().display(), c.error);
        // The new name has nothing to do with the secret, yet it is not stored either: the save
        // takes effect as a whole or not at all.
        EXPECT_EQ(db.rows("SELECT name FROM profiles WHERE id = 'ws_a'"), "W ws_a");
    }
}

// Rows are written by hand here, to fix which source wins when a column, the extra JSON and the
// tab rows disagree, and what stands in for a value that is absent or unreadable.
TEST(LoadState, RowRules) {
    Db db;
    db.exec("INSERT INTO profiles (id, name, accent_color, timezone, locale, is_default, is_active, created_at, extra) "
            "VALUES ('ws_1', 'One', '#111', 'Europe/Paris', 'fr-FR', 1, 0, '2024-01-01T00:00:00+00:00', 'not json'),"
            " ('ws_2', 'Two', '#222', NULL, NULL, 0, 0, '2024-01-02T00:00:00+00:00',"
            "  '{\"incognito\":true,\"timezone\":\"Asia/Tokyo\",\"activeTabId\":\"t2b\",\"icon\":\"\",\"proxy\":null}'),"
            " ('ws_3', 'Three', '#333', NULL, NULL, 0, 0, '2023-01-01T00:00:00+00:00', '{}');"
            "UPDATE profiles SET proxy_password = 'never read' WHERE id = 'ws_2';"
            "INSERT INTO tabs (id, profile_id, url, position, is_active) VALUES ('t1', 'ws_1', 'https://1/', 0, 0),"
            " ('t2a', 'ws_2', 'https://2a/', 0, 0), ('t2b', 'ws_2', 'https://2b/', 1, 0), ('t2c', 'ws_2', 'https://2c/', 2, 1)");
    auto s = db.load();
    ASSERT_EQ(s.workspaces.size(), 3u);
    const auto& one = s.workspaces[0];  // is_default first, then by creation time
    EXPECT_EQ(one.id, "ws_1");
    EXPECT_EQ(one.name, "One");
    EXPECT_EQ(one.color, "#111");
    EXPECT_EQ(one.timezone, std::optional<std::string>("Europe/Paris"));
    EXPECT_EQ(one.locale, std::optional<std::string>("fr-FR"));
    EXPECT_EQ(one.partition, "persist:ws_1");
    EXPECT_EQ(one.icon, "user");
    EXPECT_EQ(one.proxy, std::nullopt);
    // The created_at column says 2024, but the field stays 0: the column only orders the rows. It
    // puts ws_3 from 2023 before ws_2 from 2024, after the default ws_1.
    EXPECT_EQ(one.created_at, 0);
    ASSERT_EQ(one.tabs.size(), 1u);
    EXPECT_EQ(s.workspaces[1].id, "ws_3");
    const auto& two = s.workspaces[2];
    EXPECT_EQ(two.partition, "persist:ws_2");  // not "temp:", though incognito
    EXPECT_EQ(two.timezone, std::nullopt);     // the NULL column wins over the JSON
    // The JSON names t2b, but the row of t2c has is_active set, and the row wins.
    EXPECT_EQ(two.active_tab_id, std::optional<std::string>("t2c"));
    for (const auto& tab : two.tabs) {
        EXPECT_FALSE(tab.loading);
        EXPECT_FALSE(tab.asleep);
    }
    EXPECT_EQ(db.protection.calls(), 0);  // no proxy: the password column is not read
    // No row is marked active, so the first workspace in load order becomes the active one.
    EXPECT_EQ(s.active_workspace_id, std::optional<std::string>("ws_1"));
    ASSERT_EQ(s.workspaces[1].tabs.size(), 1u);  // an empty tab list gets one home tab, active
    EXPECT_EQ(s.workspaces[1].active_tab_id, s.workspaces[1].tabs[0].id);
}

TEST(LoadState, SessionRestoreAndHomePage) {
    struct Case {
        nlohmann::json settings;
        bool restored;
        const char* home;
    };
    // nlohmann reads a list of pairs that start with a string as an object. Only the JSON value
    // false turns the restore off; the string "false" leaves it on. The home page is trimmed, and
    // about:blank is replaced by the built-in start page.
    const Case cases[] = {
        {{{"restoreSessionOnStartup", false}, {"homePage", "  about:blank "}}, false, "about:tbrowser"},
        {{{"restoreSessionOnStartup", "false"}, {"homePage", " https://start.example/ "}}, true, "https://start.example/"},
        {{{"restoreSessionOnStartup", false}, {"homePage", " https://start.example/ "}}, false, "https://start.example/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        Db db;
        auto s = two_workspaces();
        state::TabGroup group;
        group.id = "grp_1";
        s.workspaces[0].groups.push_back(group);
        s.settings = c.settings;
        db.save(s);
        auto loaded = db.load();
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& ws = loaded.workspaces[i];
            if (c.restored) {
                EXPECT_EQ(ws.tabs.size(), s.workspaces[i].tabs.size());
            } else {
                ASSERT_EQ(ws.tabs.size(), 1u);
                EXPECT_EQ(ws.tabs[0].url, c.home);
                EXPECT_EQ(ws.active_tab_id, ws.tabs[0].id);
            }
        }
        // Tab groups are kept in all cases, even when the tabs that could belong to them are not
        // restored.
        EXPECT_EQ(loaded.workspaces[0].groups.size(), 1u);
    }
}

// Both documents are valid JSON of the wrong kind, a list where an object belongs and the reverse.
// The state gets defaults, while the stored text stays until the user's own change has something
// better to put there.
TEST(LoadState, UnreadableDocumentsAreLoggedAndKeptUntilReplaced) {
    LogCapture log;
    Db db;
    db.exec("INSERT INTO kv (key, value) VALUES ('settings', '[1,2]'), ('boosts', '{\"not\":\"a list\"}')");
    Preserved preserved;
    auto s = db.load(&preserved);
    EXPECT_EQ(s.settings, address::settings_with_defaults(nlohmann::json::object()));
    EXPECT_TRUE(s.boosts.empty());
    EXPECT_NE(log.text().find("settings could not be read"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("boosts could not be read"), std::string::npos) << log.text();

    db.save(s, preserved);
    // The state holds defaults at this point. Without the preserved text this save would have
    // replaced the document with them.
    EXPECT_EQ(**get_kv(db.store, "settings"), "[1,2]");
    EXPECT_EQ(**get_kv(db.store, "boosts"), "{\"not\":\"a list\"}");
    // A setting changed by the user replaces the document; the boosts stay kept.
    s.settings["theme"] = "light";
    db.save(s, preserved);
    EXPECT_EQ(address::parse_json_lenient(**get_kv(db.store, "settings"))["theme"], "light");
    EXPECT_EQ(**get_kv(db.store, "boosts"), "{\"not\":\"a list\"}");
    // A second change must be written too: once the old document is replaced, it must not come
    // back from preserved.
    s.settings["theme"] = "dark";
    db.save(s, preserved);
    EXPECT_EQ(address::parse_json_lenient(**get_kv(db.store, "settings"))["theme"], "dark");
}

TEST(LoadState, UnreadableExtraIsKeptUntilTheWorkspaceChanges) {
    LogCapture log;
    Db db;
    db.exec("INSERT INTO profiles (id, name, accent_color, is_default, is_active, created_at, extra) "
            "VALUES ('ws_1', 'One', '#111', 1, 1, 't', '{\"icon\": broken')");
    Preserved preserved;
    auto s = db.load(&preserved);
    EXPECT_NE(log.text().find("workspace ws_1 could not be read"), std::string::npos) << log.text();
    db.save(s, preserved);
    EXPECT_EQ(db.rows("SELECT extra FROM profiles"), "{\"icon\": broken");
    // The icon is stored in extra, so this change needs a new document. The broken text is
    // replaced as a whole, and parsing the result shows that it is valid JSON again.
    s.workspaces[0].icon = "star";
    db.save(s, preserved);
    EXPECT_EQ(nlohmann::json::parse(db.rows("SELECT extra FROM profiles"))["icon"], "star");
}

TEST(LoadState, UnreadableSecretsAreLoggedAndKeptUntilReplaced) {
    LogCapture log;
    Db db;
    TestDataProtection other_account;
    // Sealed by a different protection object, so the text is well formed but db.protection cannot
    // open it, as if the database came from another account.
    auto foreign = *secrets::seal_secret(other_account, "pw", secrets::proxy_password);
    auto foreign_key = *secrets::seal_secret(other_account, "sk", secrets::ai_key);
    // Doubled braces are literal braces for fmt; only the two single pairs are filled in. The
    // second password has no prefix at all, which counts as unreadable as well. The creation times
    // 't' and 'u' only fix the order.
    db.exec(fmt::format(
        "INSERT INTO profiles (id, name, accent_color, is_default, is_active, created_at, extra, proxy_password) VALUES"
        " ('ws_1', 'One', '#111', 1, 1, 't', '{{\"proxy\":{{\"protocol\":\"http\",\"host\":\"h\",\"port\":1,"
        "\"username\":\"u\",\"password\":\"\"}}}}', '{}'),"
        " ('ws_2', 'Two', '#222', 0, 0, 'u', '{{\"proxy\":{{\"protocol\":\"http\",\"host\":\"h\",\"port\":1,"
        "\"username\":\"u\",\"password\":\"\"}}}}', 'no prefix');"
        "INSERT INTO kv (key, value) VALUES ('settings', '{{\"aiApiKey\":\"{}\",\"theme\":\"light\"}}')",
        foreign, foreign_key));
    Preserved preserved;
    auto s = db.load(&preserved);
    EXPECT_EQ(s.workspaces[0].proxy->password, "");
    EXPECT_EQ(s.workspaces[1].proxy->password, "");
    EXPECT_EQ(s.settings["aiApiKey"], "");
    auto text = log.text();
    const std::string line = "a saved proxy password could not be read: The saved proxy password can't be read on "
                             "this Linux account. Enter it again in the profile settings.";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // Searching again from one character after the first match finds the second copy of the line.
    EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos) << "one warning per workspace";
    EXPECT_NE(text.find("the saved AI key could not be read: The saved AI key can't be read on this Linux account. "
                        "Enter it again in the AI Provider settings."),
              std::string::npos)
        << text;

    // The next saves write the stored texts back, not an empty value.
    s.workspaces[0].name = "renamed";
    // Saved twice on purpose: the first save must not use up the preserved texts. The new name
    // also shows that changing the workspace does not by itself discard its stored password.
    db.save(s, preserved);
    db.save(s, preserved);
    EXPECT_EQ(db.rows("SELECT proxy_password FROM profiles ORDER BY id"), foreign + ";no prefix");
    EXPECT_EQ(address::parse_json_lenient(**get_kv(db.store, "settings"))["aiApiKey"], foreign_key);
    // A password the user enters again replaces it.
    s.workspaces[0].proxy->password = "new";
    s.settings["aiApiKey"] = "sk-new";
    db.save(s, preserved);
    // The new secrets were sealed by db.protection, so a fresh load can open them.
    auto loaded = db.load();
    EXPECT_EQ(loaded.workspaces[0].proxy->password, "new");
    EXPECT_EQ(loaded.settings["aiApiKey"], "sk-new");
}

// Unlike a proxy password, an AI key without the prefix is accepted and used as it stands.
TEST(LoadState, PlainAiKeyIsTakenUnchanged) {
    Db db;
    db.exec("INSERT INTO kv (key, value) VALUES ('settings', '{\"aiApiKey\":\"sk-plain\"}')");
    EXPECT_EQ(db.load().settings["aiApiKey"], "sk-plain");
}
