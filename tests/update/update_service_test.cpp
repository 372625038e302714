/*
 * Drives the update service from check to install against a local TLS server. The `UpdateRun`
 * fixture signs a package, publishes a manifest for it at `/latest.json` and answers requests from
 * two maps, which tests alter to bring about each failure. `service()` builds the service on first
 * use, so `override_` and `from_layout_` must be set before that. State events arrive on runtime
 * threads and are collected under `lock_`; tests compare them with the returned state, the
 * server's request list and the target of the `current` link.
 */
#include "update/update_service.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "crx/tls_server.hpp"
#include "store/temp_dir.hpp"
#include "update/minisign.hpp"
#include "update/update_fixtures.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"

namespace tarnix::update {
namespace {

namespace fs = std::filesystem;
using crx::test::HttpReply;
using crx::test::RawReply;
using nlohmann::json;

// A release server on loopback TLS, the running version 2.0.13 installed in a
// folder of the test, and the events the page would see.
class UpdateRun : public ::testing::Test {
protected:
    // The signer comes before the server, and both put their files in `dir_`. A test starts with a
    // complete, correctly signed release 2.0.14 on offer, so a case only has to change what it is
    // about.
    UpdateRun()
        : signer_(dir_.path(), "release"),
          server_(dir_.path(), [this](const std::string& target) { return reply(target); }) {
        server_.set_raw_handler([this](const std::string& target) -> std::optional<RawReply> {
            std::lock_guard g(lock_);
            auto it = raw_.find(target);
            // No raw reply for this target leaves the request to the ordinary `reply` handler.
            if (it == raw_.end()) return std::nullopt;
            return it->second;
        });
        test::make_installed_version(root(), "2.0.13", "old");
        package_ = test::make_tar({{"bin/tarnix-browser", "new", '0', 0755}});
        set("/pkg", 200, package_);
        // The trusted comment is covered by the signature. Its fields are separated by tabs, and
        // the version in it must match the manifest's.
        publish("2.0.14", signer_.sign(package_, "timestamp:1\tversion:2.0.14"));
    }

    // A folder below `dir_`, so the keys and server files lie outside the install.
    fs::path root() const { return dir_ / "install"; }

    void set(const std::string& target, int status, std::string body = "") {
        std::lock_guard g(lock_);
        // A raw reply takes precedence over an ordinary one, so an earlier one must go before the
        // new reply can be seen.
        raw_.erase(target);
        replies_[target] = HttpReply{status, std::move(body), ""};
    }
    void set_raw(const std::string& target, RawReply r) {
        std::lock_guard g(lock_);
        raw_[target] = std::move(r);
    }
    HttpReply reply(const std::string& target) {
        std::lock_guard g(lock_);
        auto it = replies_.find(target);
        // Targets that were not set up answer 404.
        return it == replies_.end() ? HttpReply{404, "", ""} : it->second;
    }
    // Replaces only the manifest. The package behind `path` has to be set separately, and
    // `signature` must have been made over those same bytes if the check is to pass.
    void publish(const std::string& version, const std::string& signature, const std::string& path = "/pkg") {
        json manifest = {{"version", version},
                         {"notes", "Better tabs"},
                         {"pub_date", "2026-12-30T12:00:00Z"},
                         {"platforms", {{"linux-x86_64", {{"url", server_.base() + path}, {"signature", signature}}}}}};
        set("/latest.json", 200, manifest.dump());
    }

    // The service is built once and then kept, so later changes to the fixture's settings have no
    // effect on it.
    UpdateService& service() {
        if (!service_) {
            UpdaterConfig config;
            config.running = *SemVer::parse("2.0.13");
            config.endpoints = {server_.base() + "/latest.json"};
            config.endpoint_override = override_;
            config.pubkey = signer_.public_key();
            config.ca_file = server_.ca_file();
            // The tests with a stalled server end only when one of these time-outs runs out.
            config.check_timeouts = {5000, 1000, 0};
            config.download_timeouts = {5000, 0, 1};
            if (from_layout_) config.install_root = root();
            // Ending the process is replaced by a flag; otherwise a successful install would end
            // the test program.
            config.exit_process = [this] { exited_ = true; };
            auto updates = std::make_shared<Updates>("2.0.13", [this](const std::string& event, const json& payload) {
                {
                    // The lock is released before waiters are notified, so a woken thread can take
                    // it at once.
                    std::lock_guard g(lock_);
                    EXPECT_EQ(event, "tb:update-state");
                    events_.push_back(payload);
                }
                changed_.notify_all();
            });
            service_ = std::make_shared<UpdateService>(std::move(config), std::move(updates), runtime_.blocking());
        }
        return *service_;
    }

    // Blocks the test thread until the check has finished, and returns the state it ended in. With
    // `report_errors` false, a failure comes back as idle, as for an automatic run.
    json check(bool report_errors = true) {
        return tarnix::test::run_on(runtime_.executor(), service().check_for_updates(report_errors));
    }
    // Waits, within the tests' limit, until the page has been sent `status`.
    bool saw_status(const std::string& status) {
        std::unique_lock g(lock_);
        // The predicate searches all events so far, so a status sent before this call counts too
        // and cannot be missed.
        return changed_.wait_for(g, tarnix::test::kLimit, [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const json& e) { return e["status"] == status; });
        });
    }
    std::vector<std::string> statuses() {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const auto& e : events_) out.push_back(e["status"]);
        return out;
    }
    std::size_t requests_for(const std::string& target) {
        auto all = server_.targets();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), target));
    }
    void expect_nothing_installed() {
        // Covers the three places an install could leave a trace: the parked package, the link and
        // the new version's folder.
        EXPECT_FALSE(service().updates().has_pending());
        EXPECT_EQ(test::current_target(root()), "versions/2.0.13");
        EXPECT_FALSE(fs::exists(root() / "versions/2.0.14"));
    }

    testing::TempDir dir_;
    test::Signer signer_;
    std::mutex lock_;
    std::map<std::string, HttpReply> replies_;
    std::map<std::string, RawReply> raw_;
    std::vector<json> events_;
    std::condition_variable changed_;
    // Declared after the lock and the maps its handlers read, so it is built later and destroyed
    // earlier than they are.
    crx::test::TlsServer server_;
    util::Runtime runtime_{2, 2};
    std::optional<std::string> override_;
    // Declared after `runtime_`, so the fixture lets go of the service before the runtime whose
    // blocking pool it was given.
    std::shared_ptr<UpdateService> service_;
    std::string package_;
    bool exited_ = false;
    // False: the service finds its layout from the test program, which has none.
    bool from_layout_ = true;
};

TEST_F(UpdateRun, starts_idle_with_the_running_version) {
    EXPECT_EQ(service().updates().state(), (json{{"status", "idle"}, {"currentVersion", "2.0.13"}}));
}

TEST_F(UpdateRun, emitted_objects_replace_the_whole_state_and_carry_the_running_version) {
    auto& updates = service().updates();
    updates.emit_state({{"status", "not-available"}, {"lastCheckedAt", 5}});
    // The 9.9.9 given here loses to the running version, and `lastCheckedAt` from the object
    // before does not carry over.
    updates.emit_state({{"status", "checking"}, {"currentVersion", "9.9.9"}});
    EXPECT_EQ(updates.state(), (json{{"status", "checking"}, {"currentVersion", "2.0.13"}}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"not-available", "checking"}));
}

TEST_F(UpdateRun, same_older_and_absent_releases_are_not_available) {
    struct Case {
        const char* version;  // none: the endpoint answers 204
    } cases[] = {{"2.0.13"}, {"2.0.13-beta.1"}, {"2.0.12"}, {nullptr}};
    for (const auto& c : cases) {
        // The signature text is not a real one; with nothing newer on offer it makes no
        // difference.
        if (c.version) publish(c.version, "unused");
        else set("/latest.json", 204);
        json state = check();
        EXPECT_EQ(state["status"], "not-available") << (c.version ? c.version : "204");
        EXPECT_TRUE(state["lastCheckedAt"].is_number());
    }
    // Counted over all four cases: none of them fetched the package.
    EXPECT_EQ(requests_for("/pkg"), 0u);
    EXPECT_EQ(statuses().front(), "checking");
}

TEST_F(UpdateRun, a_newer_release_is_downloaded_verified_and_parked) {
    json state = check();
    // Compares the whole object, so progress fields left over from the download would fail the
    // test.
    EXPECT_EQ(state, (json{{"status", "ready"}, {"currentVersion", "2.0.13"}, {"nextVersion", "2.0.14"},
                           {"releaseNotes", "Better tabs"}}));
    auto seen = statuses();
    // The number of progress events in between depends on timing, so only the first two statuses
    // and the last are fixed.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "checking");
    EXPECT_EQ(seen[1], "available");
    EXPECT_EQ(seen.back(), "ready");
    EXPECT_TRUE(service().updates().has_pending());
    // Parked: a further check neither asks the endpoint nor sends anything.
    const auto asked = requests_for("/latest.json");
    const auto events = statuses().size();
    EXPECT_EQ(check()["status"], "ready");
    EXPECT_EQ(requests_for("/latest.json"), asked);
    EXPECT_EQ(statuses().size(), events);
    EXPECT_EQ(test::current_target(root()), "versions/2.0.13");  // downloaded, not installed
}

TEST_F(UpdateRun, progress_is_reported_while_the_package_arrives) {
    // Each clock reading is 300 ms after the one before: every chunk is due a report.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    service().set_clock_for_tests([ticks] {
        return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(300) * ticks->fetch_add(1);
    });
    // Three mebibytes, so that the body arrives in several chunks and gives more than one report.
    package_ = test::make_tar({{"bin/tarnix-browser", std::string(3 << 20, 'n'), '0', 0755}});
    set("/pkg", 200, package_);
    publish("2.0.14", signer_.sign(package_, "version:2.0.14"));
    ASSERT_EQ(check()["status"], "ready");
    std::vector<json> downloading;
    {
        std::lock_guard g(lock_);
        for (const auto& e : events_)
            if (e["status"] == "downloading") downloading.push_back(e);
    }
    ASSERT_GE(downloading.size(), 2u);
    double last = 0;
    for (const auto& e : downloading) {
        EXPECT_EQ(e["nextVersion"], "2.0.14");
        // The percentage must grow strictly from one report to the next, starting above 0.
        EXPECT_GT(e["percent"].get<double>(), last);
        EXPECT_GT(e["bytesPerSecond"].get<double>(), 0);
        last = e["percent"].get<double>();
    }
    EXPECT_DOUBLE_EQ(last, 100.0);  // the last chunk's report
}

TEST_F(UpdateRun, failed_checks_and_downloads_end_in_error_and_install_nothing) {
    // A second key pair in the same folder; its different name keeps the files apart.
    test::Signer stranger(dir_.path(), "stranger");
    std::string tampered = package_;
    // The header fills bytes 0 to 511 and the contents "new" the next three, so byte 600 is
    // padding. The unpacked file would be the same, and only the signature can reveal the change.
    tampered[600] ^= 1;
    // The header announces 5000 bytes, but 700 follow before the connection closes. In the raw
    // replies below, `true` keeps the connection open instead, which makes a stall.
    std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + package_.substr(0, 700);
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;  // empty: any text from the HTTP client
    } cases[] = {
        {"endpoint 404", [&] { set("/latest.json", 404); },
         "Could not fetch a valid release JSON from the remote"},
        {"tampered package", [&] { set("/pkg", 200, tampered); }, "The signature verification failed"},
        {"another key",
         [&] { publish("2.0.14", stranger.sign(package_, "version:2.0.14")); },
         "The signature was created with a different key than the one provided"},
        {"another version in the trusted comment",
         [&] { publish("2.0.14", signer_.sign(package_, "timestamp:1\tversion:2.0.15")); },
         "The signature's trusted comment does not name version 2.0.14"},
        {"no version in the trusted comment", [&] { publish("2.0.14", signer_.sign(package_, "timestamp:1")); },
         "The signature's trusted comment does not name version 2.0.14"},
        {"package 404", [&] { set("/pkg", 404); }, "`Download request failed with status: 404 X`"},
        {"truncated download", [&] { set_raw("/pkg", {cut, false}); }, ""},
        {"stalled endpoint", [&] { set_raw("/latest.json", {"", true}); }, ""},
        {"stalled download",
         [&] { set_raw("/pkg", {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + package_.substr(0, 100), true}); },
         ""},
        {"package in the clear",
         [&] {
             // Uses the manifest's flat form with a plain HTTP address. The signature is a good
             // one, so the address alone is the reason for refusal.
             json manifest = {{"version", "2.0.14"}, {"url", "http://127.0.0.1:9/pkg"},
                              {"signature", signer_.sign(package_, "version:2.0.14")}};
             set("/latest.json", 200, manifest.dump());
         },
         "The download address must use a secure protocol like `https`."},
        {"garbage manifest", [&] { set("/latest.json", 200, "{not json"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set("/pkg", 200, package_);
        // Puts back a good release before each case. Setting both targets also clears raw replies
        // left by the case before, so `arrange` is the only fault in play.
        publish("2.0.14", signer_.sign(package_, "version:2.0.14"));
        c.arrange();
        json state = check();
        EXPECT_EQ(state["status"], "error");
        const std::string message = state["message"];
        if (!c.message.empty()) {
            EXPECT_EQ(message, "Couldn't check for updates (" + c.message + ").");
        }
        // The opening text has 28 characters and the closing ")." two, so more than 30 means that
        // there is a reason between them.
        EXPECT_TRUE(message.starts_with("Couldn't check for updates (") && message.size() > 30) << message;
        EXPECT_TRUE(state["lastCheckedAt"].is_number());
        // An error replaces the whole state, so the version offered earlier must not linger in it.
        EXPECT_FALSE(state.contains("nextVersion"));
        expect_nothing_installed();
    }
}

TEST_F(UpdateRun, another_key_is_refused_before_the_download) {
    test::Signer stranger(dir_.path(), "stranger");
    publish("2.0.14", stranger.sign(package_, "version:2.0.14"));
    EXPECT_EQ(check()["status"], "error");
    // The signature comes with the manifest, so a key mismatch is known before the package is
    // requested.
    EXPECT_EQ(requests_for("/pkg"), 0u);
}

TEST_F(UpdateRun, a_program_that_cannot_install_updates_downloads_none) {
    // Has to be set before the first `check`, which builds the service.
    from_layout_ = false;
    json state = check();
    EXPECT_EQ(state["status"], "error");
    EXPECT_EQ(state["message"], "Couldn't check for updates (Tarnix Browser does not run from a folder it can update "
                                "(a `current` link beside `versions`)).");
    // The same failure in an automatic run ends as idle.
    EXPECT_EQ(check(false)["status"], "idle");
    EXPECT_EQ(requests_for("/pkg"), 0u);
    const auto seen = statuses();
    // The page was not told of an update that this program could not install.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "available"), 0);
    expect_nothing_installed();
}

TEST_F(UpdateRun, a_second_check_while_one_runs_answers_its_state_and_starts_nothing) {
    set_raw("/latest.json", {"", true});  // the first check waits on the server until its time-out
    // Started without blocking, so the test thread is free to make the second call while this one
    // hangs.
    auto first = asio::co_spawn(runtime_.executor(), service().check_for_updates(true), asio::use_future);
    // Without this wait the second check might begin first and become the one that talks to the
    // server.
    ASSERT_TRUE(saw_status("checking"));
    EXPECT_EQ(check()["status"], "checking");
    EXPECT_EQ(tarnix::test::wait_for(std::move(first))["status"], "error");
    EXPECT_EQ(requests_for("/latest.json"), 1u);
    const auto seen = statuses();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "checking"), 1);
}

TEST_F(UpdateRun, automatic_rounds_with_the_setting_off_ask_and_send_nothing) {
    std::atomic<int> rounds = 0;
    std::promise<void> third;
    auto enabled = [&] {
        // Exactly on the third round: setting a promise a second time would throw.
        if (++rounds == 3) third.set_value();
        return false;
    };
    // The fixture owns the service, so the shared pointer made here has a deleter that does
    // nothing.
    asio::co_spawn(runtime_.executor(),
                   run_update_auto_check(std::shared_ptr<UpdateService>(&service(), [](UpdateService*) {}), enabled,
                                         {std::chrono::milliseconds(1), std::chrono::milliseconds(1)}),
                   asio::detached);
    tarnix::test::wait_for(third.get_future());
    // Stops the loop before the locals that `enabled` refers to go out of scope, and before the
    // counts are read.
    runtime_.shutdown();
    EXPECT_TRUE(server_.targets().empty());
    EXPECT_TRUE(statuses().empty());
}

TEST_F(UpdateRun, automatic_runs_report_failures_as_idle) {
    set("/latest.json", 404);
    json state = check(false);
    EXPECT_EQ(state["status"], "idle");
    EXPECT_TRUE(state["lastCheckedAt"].is_number());
    EXPECT_FALSE(state.contains("message"));
}

TEST_F(UpdateRun, endpoint_override_must_be_https) {
    // The override takes the place of the fixture's working HTTPS endpoint, and is set before the
    // service is built.
    override_ = "http://127.0.0.1:1/latest.json";
    EXPECT_EQ(check()["message"],
              "Couldn't check for updates (The configured updater endpoint must use a secure protocol like `https`.).");
}

TEST_F(UpdateRun, endpoint_template_variables_are_filled_in) {
    UpdaterConfig config;
    config.running = *SemVer::parse("2.0.13+b1");
    config.target = {"linux", "x86_64", "unknown"};
    config.endpoint_override = "https://example.org/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}";
    // The plus sign of the build part is escaped as %2B in the address.
    EXPECT_EQ(endpoint_url(config), "https://example.org/linux/x86_64/2.0.13%2Bb1?b=unknown");
    // An empty override counts as none, so the choice falls to the list of endpoints, which is
    // still empty here and is filled below.
    config.endpoint_override = "";
    EXPECT_EQ(endpoint_url(config).error(), "updates are not configured");
    config.endpoints = {"https://example.org/latest.json"};
    EXPECT_EQ(endpoint_url(config), "https://example.org/latest.json");
}

TEST_F(UpdateRun, install_switches_the_version_and_ends_the_process) {
    ASSERT_EQ(check()["status"], "ready");
    int saves = 0;
    auto installed = tarnix::test::run_on(runtime_.executor(), service().install_update([&]() -> Result<void> {
        ++saves;
        return std::unexpected(AppError::invalid("disk full"));  // logged; the install goes on
    }));
    ASSERT_TRUE(installed) << installed.error().display();
    // The save callback ran once, and its failure did not keep the install from going on.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(exited_);
    EXPECT_EQ(test::current_target(root()), "versions/2.0.14");
    EXPECT_EQ(testing::read_file(root() / "current/bin/tarnix-browser"), "new");

    // The first install took the parked package, so a second finds nothing to work on. The empty
    // callback means there is nothing to save.
    auto again = tarnix::test::run_on(runtime_.executor(), service().install_update({}));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), "No update is ready.");
}

TEST_F(UpdateRun, a_failed_install_is_reported_and_not_put_back) {
    ASSERT_EQ(check()["status"], "ready");
    // The parked package is checked again before it is installed.
    auto pending = service().updates().take_pending();
    ASSERT_TRUE(pending);
    // Takes the parked package out, flips one bit and parks it again, as if it had changed after
    // the download was verified.
    pending->package[600] ^= 1;
    service().updates().park(std::move(*pending));
    auto installed = tarnix::test::run_on(runtime_.executor(), service().install_update({}));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().display(), "The signature verification failed");
    EXPECT_FALSE(exited_);
    // The failure goes to the caller of `install_update`; the state sent to the page stays as it
    // was.
    EXPECT_EQ(service().updates().state()["status"], "ready");
    // The package was taken before it was checked and is not parked again, so trying once more
    // cannot succeed.
    EXPECT_EQ(tarnix::test::run_on(runtime_.executor(), service().install_update({})).error().display(),
              "No update is ready.");
    expect_nothing_installed();
}

TEST_F(UpdateRun, a_signed_package_with_escaping_entries_is_refused) {
    package_ = test::make_tar({{"bin/tarnix-browser", "new", '0', 0755}, {"../../outside", "x"}});
    set("/pkg", 200, package_);
    publish("2.0.14", signer_.sign(package_, "version:2.0.14"));
    // The signature matches, so the check succeeds; the entries are judged only when the package
    // is unpacked for the install.
    ASSERT_EQ(check()["status"], "ready");
    auto installed = tarnix::test::run_on(runtime_.executor(), service().install_update({}));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().display(), "the package holds an entry outside its folder: ../../outside");
    EXPECT_FALSE(exited_);
    expect_nothing_installed();
    EXPECT_FALSE(fs::exists(dir_ / "outside"));
}

TEST_F(UpdateRun, the_automatic_check_runs_after_its_first_wait) {
    std::promise<void> asked;
    // The callback may be asked again, and a promise can be set once, hence the flag. It sits
    // behind a shared pointer because a `once_flag` cannot be copied, while the lambda may need to
    // be.
    auto enabled = [&, once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] { asked.set_value(); });
        return true;
    };
    // The first wait is 1 ms and the next four hours, so a single round takes place during the
    // test.
    asio::co_spawn(runtime_.executor(),
                   run_update_auto_check(std::shared_ptr<UpdateService>(&service(), [](UpdateService*) {}), enabled,
                                         {std::chrono::milliseconds(1), std::chrono::hours(4)}),
                   asio::detached);
    tarnix::test::wait_for(asked.get_future());
    // The run goes on to download and verify the release.
    EXPECT_TRUE(saw_status("ready"));
    // Ends the loop while `asked`, which the callback refers to, still exists.
    runtime_.shutdown();
}

}  // namespace
}  // namespace tarnix::update
