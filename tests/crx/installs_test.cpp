/*
 * Drives the store install and update flow end to end against a loopback HTTPS server, with an
 * in-memory host in place of the browser. A test puts package bytes in the `files` map; the flow
 * downloads them, stages them in `_new_<id>` under the extensions folder, and then either raises
 * an event that confirm_extension_install answers or installs at once. Results are read back from
 * the host's list, notices and events and from the disk. The update tests route the store's two
 * host names to the same server, whose XML answer is stored under the exact request the check will
 * send.
 */
#include "crx/installs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "crx/crx_fixtures.hpp"
#include "crx/store_protocol.hpp"
#include "crx/store_updates.hpp"
#include "crx/tls_server.hpp"

namespace tarnix::crx {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Keeps in memory what the flow tells its host. The two list methods take `lock`, while the tests
// read and edit `list` directly between calls. `notices` and `events` have no lock, so they rely
// on calls coming from one thread at a time.
class FakeHost : public ExtensionHost {
public:
    FakeHost(fs::path dir, std::string ca) : dir_(std::move(dir)), ca_(std::move(ca)) {}
    fs::path extensions_dir() override { return dir_; }
    InstallRegistry& installs() override { return registry; }
    // Built afresh on each call, so routes that a test adds or swaps apply from the next call on.
    DownloadOptions download_options() override { return {ca_, max_download_bytes, routes}; }
    json user_extensions() override {
        std::lock_guard g(lock);
        return list;
    }
    // The change runs on a copy that replaces the list only on success, so a failed change leaves
    // the list as it was. `lock` is held while `change` runs and is not recursive: a callback that
    // called user_extensions() would lock it twice.
    Result<void> change_user_extensions(const std::function<Result<void>(json&)>& change) override {
        std::lock_guard g(lock);
        json copy = list;
        if (auto r = change(copy); !r) return r;
        list = std::move(copy);
        return {};
    }
    void notice(std::string text) override { notices.push_back(std::move(text)); }
    void shell_event(std::string_view name, json payload) override {
        events.push_back({{"name", name}, {"payload", std::move(payload)}});
    }

    InstallRegistry registry;
    std::vector<std::string> routes;
    std::mutex lock;
    json list = json::array();
    std::vector<std::string> notices;
    std::vector<json> events;

private:
    fs::path dir_;
    std::string ca_;
};

// One key for the whole run, made on first use. The extension id is derived from the public key,
// so packages signed with it share one id and count as versions of the same extension.
const test::TestKey& key() {
    static test::TestKey k = test::TestKey::rsa();
    return k;
}

// `permissions` is pasted into the manifest as raw JSON, so it has to be a valid array text such
// as `["tabs"]`. The doubled braces are fmt escapes for single ones.
Bytes package(const std::string& version, const std::string& permissions = "[]") {
    return test::make_crx3(test::make_zip({{"manifest.json", fmt::format(R"({{"name":"Foo","version":"{}","permissions":{}}})",
                                                                         version, permissions)}}),
                           {.signers = {&key()}});
}

std::string hex_sha256(const Bytes& b) {
    // Any digest that matches: found by trying the comparison is not possible, so compute it.
    unsigned char d[32];
    // SHA256 fills all 32 bytes, and each becomes two lower-case digits with a leading zero where
    // needed (0x0a gives "0a"), so the text is 64 characters long.
    SHA256(b.data(), b.size(), d);
    std::string out;
    for (unsigned char c : d) out += fmt::format("{:02x}", c);
    return out;
}

// The packages differ in version and permissions to steer the flow: 1.0 and 2.0 ask for none, v1b
// is 1.0 again but with `tabs`, and 3.0 asks for `bookmarks`, which gives an update from 2.0 a new
// warning.
struct StoreFixture : ::testing::Test {
    StoreFixture()
        : server(dir.path(), [this](const std::string& target) -> test::HttpReply {
              // Runs on the server's thread, so it takes the lock before it looks in the map;
              // offer() takes the same lock to add to it.
              std::lock_guard g(files_lock);
              // Both redirects lead to /v1.crx on this server and differ only in scheme. The port
              // is read when the request arrives, by which time the server is fully built.
              if (target == "/to-http") return {302, "", fmt::format("http://127.0.0.1:{}/v1.crx", server.port())};
              if (target == "/hop") return {302, "", fmt::format("https://127.0.0.1:{}/v1.crx", server.port())};
              auto it = files.find(target);
              return it == files.end() ? test::HttpReply{404, "", ""}
                                       : test::HttpReply{200, std::string(it->second.begin(), it->second.end()), ""};
          }),
          host(dir.path() / "data" / "extensions", server.ca_file()) {
        files["/v1.crx"] = package("1.0");
        files["/v1b.crx"] = package("1.0", R"(["tabs"])");
        files["/v2.crx"] = package("2.0");
        files["/v3.crx"] = package("3.0", R"(["bookmarks"])");
        // Comes from the same key that signs the packages, so it equals the id the flow works out
        // from a download.
        id = extension_id_from_key(key().public_der());
    }
    std::string url(const std::string& path) { return server.base() + path; }
    // Everything under the data folder other than the extensions folder.
    std::vector<std::string> outside_extensions() {
        // The iterator throws when the data folder does not exist, so call this only after the
        // flow has created something there.
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir.path() / "data"))
            if (!e.path().string().starts_with((dir.path() / "data" / "extensions").string())) out.push_back(e.path());
        return out;
    }

    // The order of these members matters. The server's thread starts in its constructor and its
    // handler uses `files` and `files_lock`, so both are declared before it; on destruction the
    // server goes first and joins its thread while they still exist. `host` comes after `server`
    // because it needs the certificate file.
    test::TempDir dir;
    std::mutex files_lock;
    std::map<std::string, Bytes> files;
    test::TlsServer server;
    FakeHost host;
    std::string id;
};

TEST_F(StoreFixture, LinkInstallAsksThenAcceptInstallsIntoTheVersionFolder) {
    install_from_store_link(host, url("/v1.crx"));
    ASSERT_EQ(host.events.size(), 1u) << (host.notices.empty() ? "" : host.notices.back());
    // Up to the question there is just the progress notice; the question itself travels as an
    // event.
    EXPECT_EQ(host.notices, std::vector<std::string>{"Getting the extension\u2026"});
    EXPECT_EQ(host.events[0], json({{"name", "tb:extension-install"},
                                    {"payload",
                                     {{"id", id}, {"name", "Foo"}, {"version", "1.0"}, {"iconUrl", nullptr},
                                      {"warnings", json::array()}, {"update", false}}}}));
    EXPECT_TRUE(host.list.empty());  // nothing before the answer
    // The package already waits unpacked in the staging folder, so accepting needs no second
    // download.
    ASSERT_TRUE(fs::exists(host.extensions_dir() / ("_new_" + id) / "manifest.json"));

    ASSERT_TRUE(confirm_extension_install(host, id, true));
    EXPECT_EQ(host.notices.back(), "Foo was added");
    ASSERT_EQ(host.list.size(), 1u);
    const fs::path folder = host.extensions_dir() / id / "1.0";
    EXPECT_EQ(host.list[0]["path"], folder.string());
    EXPECT_EQ(host.list[0]["storeId"], id);
    EXPECT_EQ(host.list[0]["enabled"], true);
    EXPECT_EQ(host.list[0]["pinned"], true);
    // Accepting leaves no staging copy behind: the files are now under `<id>/1.0`.
    EXPECT_FALSE(fs::exists(host.extensions_dir() / ("_new_" + id)));
    EXPECT_TRUE(outside_extensions().empty());

    // The first answer used up the pending download, so a second one is an error and not another
    // install.
    auto again = confirm_extension_install(host, id, true);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), "Extension download not found");
}

TEST_F(StoreFixture, SameVersionReplacesItsFolderAndNewerRemovesTheOld) {
    install_from_store_link(host, url("/v1.crx"));
    ASSERT_TRUE(confirm_extension_install(host, id, true));
    // Two edits with opposite fates: an unpinned state has to survive updates, while skipVersion
    // has to be gone once a version is installed. Both are checked after the move to 2.0. No
    // package here has version 9.
    host.list[0]["pinned"] = false;
    host.list[0]["skipVersion"] = "9";
    fs::path v1 = host.extensions_dir() / id / "1.0";

    install_from_store_link(host, url("/v1.crx"));  // same version again
    // The flag is true because the id is already in the list, even though the version is the same.
    EXPECT_EQ(host.events.back()["payload"]["update"], true);
    ASSERT_TRUE(confirm_extension_install(host, id, true));
    EXPECT_EQ(host.notices.back(), "Foo was updated");
    EXPECT_TRUE(fs::exists(v1 / "manifest.json"));
    ASSERT_EQ(host.list.size(), 1u);

    // A newer version without new warnings goes in without asking.
    auto done = update_store_extension(host, id, url("/v2.crx"), hex_sha256(files["/v2.crx"]), host.list[0]);
    ASSERT_TRUE(done) << done.error().display();
    // The result has two layers: an error means the update failed, true means it was installed,
    // and false, as for 3.0 below, means it waits for the user's answer.
    EXPECT_TRUE(*done);
    ASSERT_EQ(host.list.size(), 1u);
    EXPECT_EQ(host.list[0]["version"], "2.0");
    EXPECT_EQ(host.list[0]["pinned"], false);  // kept
    EXPECT_FALSE(host.list[0].contains("skipVersion"));
    // The list entry now points at 2.0, so the folder of the version it replaced is removed.
    EXPECT_FALSE(fs::exists(v1));
    EXPECT_TRUE(fs::exists(host.extensions_dir() / id / "2.0"));

    // One with a new warning asks; declining remembers the version.
    done = update_store_extension(host, id, url("/v3.crx"), std::nullopt, host.list[0]);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_FALSE(*done);
    EXPECT_EQ(host.events.back()["payload"]["warnings"], json({"Read and change your bookmarks"}));
    // Declining is a successful answer too. It keeps 2.0 installed, notes 3.0 as the version to
    // skip and clears the staging folder.
    ASSERT_TRUE(confirm_extension_install(host, id, false));
    EXPECT_EQ(host.list[0]["skipVersion"], "3.0");
    EXPECT_EQ(host.list[0]["version"], "2.0");
    EXPECT_FALSE(fs::exists(host.extensions_dir() / ("_new_" + id)));
    EXPECT_TRUE(outside_extensions().empty());
}

TEST_F(StoreFixture, StagingFailuresCarryTheirTexts) {
    // Begins with the signature of a zip entry, so it stands for a bare zip without the CRX header
    // around it.
    files["/notcrx"] = test::bytes_of("PK\x03\x04 plain zip");
    Bytes tampered = files["/v1.crx"];
    // Flips one bit in the last byte, which belongs to the zip part. The header still parses, so
    // the signature check is what has to catch it.
    tampered.back() ^= 1;
    files["/tampered.crx"] = tampered;
    // A row gives at most one of `digest` and `expected_id`, so its failure points to a single
    // check.
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> digest, expected_id;
        ErrorKind kind;
        std::string text;
    };
    // The 32 letters `a` form a well-shaped id that simply belongs to another extension. The plain
    // http row names port 1, but its text shows that the scheme is refused, not that a connection
    // failed.
    const Case cases[] = {
        {"digest mismatch", url("/v1.crx"), hex_sha256(files["/v2.crx"]), std::nullopt, ErrorKind::Invalid,
         "the download was damaged"},
        {"wrong id", url("/v1.crx"), std::nullopt, std::string(32, 'a'), ErrorKind::Invalid,
         "the store sent a different extension"},
        {"not a crx", url("/notcrx"), std::nullopt, std::nullopt, ErrorKind::Invalid, "this is not an extension file"},
        {"bad signature", url("/tampered.crx"), std::nullopt, std::nullopt, ErrorKind::Invalid, "its signature is not valid"},
        {"missing", url("/none"), std::nullopt, std::nullopt, ErrorKind::Network,
         "it could not be downloaded (the store answered 404)"},
        {"plain http", "http://127.0.0.1:1/v1.crx", std::nullopt, std::nullopt, ErrorKind::Network,
         "it could not be downloaded (the address is not https)"},
    };
    for (const Case& c : cases) {
        auto r = stage_store_package(host, c.url, c.digest, c.expected_id);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind(), c.kind) << c.name;
        EXPECT_EQ(r.error().display(), c.text) << c.name;
    }
    // A redirect is followed over https, never into http.
    auto hop = stage_store_package(host, url("/hop"), hex_sha256(files["/v1.crx"]), id);
    // Digest and id are given here, so this also shows that both are checked against the file at
    // the end of the redirect and not against the redirect answer.
    ASSERT_TRUE(hop) << hop.error().display();
    auto to_http = stage_store_package(host, url("/to-http"), std::nullopt, std::nullopt);
    ASSERT_FALSE(to_http);
    // Only the start is compared; the reason inside the brackets is left open.
    EXPECT_TRUE(to_http.error().display().starts_with("it could not be downloaded (")) << to_http.error().display();
    EXPECT_TRUE(outside_extensions().empty());
}

// The link install returns nothing to check, so its error text reaches the user as a notice behind
// a fixed prefix. With no event and no pending entry, there is nothing left to confirm.
TEST_F(StoreFixture, FailedLinkInstallIsANotice) {
    install_from_store_link(host, url("/none"));
    EXPECT_EQ(host.notices, (std::vector<std::string>{
                                "Getting the extension\u2026",
                                "Couldn't add the extension: it could not be downloaded (the store answered 404)"}));
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.registry.pending.empty());
}

// `tabs` gives a warning to show. Unlike a declined update, a declined first install has no list
// entry that could hold a skipVersion, so the list stays empty.
TEST_F(StoreFixture, DecliningAFirstInstallWritesNothing) {
    install_from_store_link(host, url("/v1b.crx"));
    EXPECT_EQ(host.events.back()["payload"]["warnings"], json({"Read your browsing history"}));
    ASSERT_TRUE(confirm_extension_install(host, id, false));
    EXPECT_TRUE(host.list.empty());
    EXPECT_FALSE(fs::exists(host.extensions_dir() / ("_new_" + id)));
}

// The version text becomes one folder name, so it must not contain a separator or name a parent
// folder. Spaces and slashes turn into underscores while dots stay, which makes "../x" into
// ".._x". A name of just ".." falls back to "0". Replacement goes byte by byte: the two UTF-8
// bytes of é give two underscores.
TEST(Installs, VersionFolderNames) {
    EXPECT_EQ(version_folder_name("1.60.0"), "1.60.0");
    EXPECT_EQ(version_folder_name("2.0 beta"), "2.0_beta");
    EXPECT_EQ(version_folder_name("../x"), ".._x");
    EXPECT_EQ(version_folder_name(""), "0");
    EXPECT_EQ(version_folder_name(".."), "0");
    EXPECT_EQ(version_folder_name("\xC3\xA9"), "__");
}

}  // namespace
}  // namespace tarnix::crx

namespace tarnix::crx {
namespace {

// The store's two hosts reach the loopback server.
struct UpdateFixture : StoreFixture {
    // Starts each update test with 1.0 installed, so one event is already recorded. A route reads
    // host:port:address:port: the connection goes to the loopback server, while TLS still checks
    // the store's host name, which the test certificate carries.
    UpdateFixture() {
        for (const char* h : {"clients2.google.com", "clients2.googleusercontent.com"})
            host.routes.push_back(fmt::format("{}:443:127.0.0.1:{}", h, server.port()));
        install_from_store_link(host, url("/v1.crx"));
        // An ASSERT would not compile in a constructor, because it expands to a return with a
        // value.
        EXPECT_TRUE(confirm_extension_install(host, id, true));
    }
    // The update service answers the request the check is about to send.
    void offer(const std::string& version, const std::string& package, const std::string& digest) {
        // The key in `files` is the path and query of the coming request. The query holds the
        // listed ids and versions, so call offer() after any change to those; an answer stored
        // earlier no longer matches.
        std::string target = store_update_url(store_ids_and_versions(host.list)).substr(std::string("https://clients2.google.com").size());
        std::string xml = fmt::format(R"(<?xml version="1.0"?><gupdate><app appid="{}" status="ok"><updatecheck status="ok" codebase="https://clients2.googleusercontent.com/crx/{}" version="{}" hash_sha256="{}"/></app><app appid="{}"><updatecheck status="ok" codebase="https://clients2.googleusercontent.com/crx/x" version="9"/></app></gupdate>)",
                                      id, package, version, digest, std::string(32, 'b'));
        std::lock_guard g(files_lock);
        files[target] = Bytes(xml.begin(), xml.end());
        // The codebase URL points to /crx/<package>. The handler sees only the target and not the
        // host, so one map serves both store hosts.
        files["/crx/" + package] = files["/" + package];
    }
};

TEST_F(UpdateFixture, ANewerVersionIsFoundAndInstalledAndOldFoldersGo) {
    const fs::path store_folder = host.extensions_dir() / id;
    // A leftover version folder that no list entry points to; a successful update has to clear it
    // as well.
    fs::create_directories(store_folder / "0.9");
    // A store id that is not one cannot name a folder to tidy (here the extensions folder itself).
    host.list.push_back({{"storeId", ""}, {"path", (host.extensions_dir() / "keep").string()}});
    fs::create_directories(host.extensions_dir() / "elsewhere");

    offer("2.0", "v2.crx", hex_sha256(files["/v2.crx"]));
    auto updated = check_store_updates(host, host.list);
    ASSERT_TRUE(updated) << updated.error().display();
    // The answer also offers version 9 for an id that is not in the list, and that offer must not
    // be counted.
    EXPECT_EQ(*updated, 1u);
    EXPECT_EQ(host.list[0]["version"], "2.0");
    EXPECT_EQ(host.list[0]["path"], (store_folder / "2.0").string());
    EXPECT_FALSE(fs::exists(store_folder / "0.9"));
    EXPECT_TRUE(fs::exists(host.extensions_dir() / "elsewhere"));

    // The same offer again: nothing newer.
    offer("2.0", "v2.crx", hex_sha256(files["/v2.crx"]));
    // An error would show up as 99, so a failed check cannot pass for "nothing to update". The
    // offer had to be stored again because the request now carries version 2.0.
    EXPECT_EQ(check_store_updates(host, host.list).value_or(99), 0u);
}

// Failures of one extension give a successful result with a count of 0; only an unreachable update
// service makes the whole check an error.
TEST_F(UpdateFixture, SkippedDamagedAndUnreachableUpdatesLeaveTheInstalledVersion) {
    // A wrong digest fails this extension only.
    offer("2.0", "v2.crx", std::string(64, '0'));
    EXPECT_EQ(check_store_updates(host, host.list).value_or(99), 0u);
    EXPECT_EQ(host.list[0]["version"], "1.0");

    // The version the user declined is not offered again.
    host.list[0]["skipVersion"] = "2.0";
    offer("2.0", "v2.crx", hex_sha256(files["/v2.crx"]));
    EXPECT_EQ(check_store_updates(host, host.list).value_or(99), 0u);
    EXPECT_EQ(host.list[0]["version"], "1.0");

    // More permissions: asked, not installed.
    host.list[0].erase("skipVersion");
    offer("3.0", "v3.crx", hex_sha256(files["/v3.crx"]));
    // An update that waits for an answer is not counted as done.
    EXPECT_EQ(check_store_updates(host, host.list).value_or(99), 0u);
    EXPECT_EQ(host.list[0]["version"], "1.0");
    // The first event is from the install in the fixture, the second is the question about 3.0.
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events.back()["payload"]["update"], true);

    // Replaces both routes and sends the update service to a loopback port where no server is
    // expected, so the request for the update list itself fails.
    host.routes = {"clients2.google.com:443:127.0.0.1:1"};
    auto unreachable = check_store_updates(host, host.list);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().display().starts_with("the Chrome Web Store could not be reached (")) << unreachable.error().display();
}

// Entries of the wrong shape are passed over without an error. `b` has a number as its version and
// `c` has none, so neither can be sent to the store. A null storeId counts as no store id, which
// makes /v unpacked, while the number 7 puts /w in neither view.
TEST(StoreUpdateViews, StoreAndUnpackedEntries) {
    json list = json::parse(R"([{"storeId":"a","version":"1","path":"/s"},{"storeId":"b","version":2,"path":"/t"},
        {"path":"/u"},{"storeId":null,"path":"/v"},{"storeId":7,"path":"/w"},"x",{"storeId":"c"}])");
    EXPECT_EQ(store_ids_and_versions(list), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
    EXPECT_EQ(unpacked_extension_paths(list), (std::vector<std::string>{"/u", "/v"}));
}

}  // namespace
}  // namespace tarnix::crx
