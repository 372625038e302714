/*
 * Drives an update from the periodic check to the replaced installation. check_for_updates runs
 * one query and, if something newer is offered, downloads and verifies the package and parks it in
 * the shared Updates object; install_update later takes it from there, verifies it again, unpacks
 * it and ends the process. The HTTP and install work is handed to the blocking pool, while the
 * coroutines emit most of the states the page sees. Inner steps return their failure as text, and
 * check_for_updates decides whether the user is shown it.
 */
#include "update/update_service.hpp"

#include <unistd.h>

#include <cstdlib>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "update/minisign.hpp"
#include "update/progress.hpp"
#include "url/url.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::update {
namespace {

using nlohmann::json;

spdlog::logger& log_updates() { return log::get("tarnix_browser::updates"); }
spdlog::logger& log_updater() { return log::get("tarnix_browser::updater"); }

constexpr const char* kNotUpdatable =
    "Tarnix Browser does not run from a folder it can update (a `current` link beside `versions`)";

std::string user_agent(const UpdaterConfig& config) {
    return fmt::format("tarnix-updater/{}", config.running.to_string());
}

// Control characters, bytes beyond ASCII and "+" travel percent-encoded.
std::string encode_version(std::string_view text) {
    // The version ends up inside a URL, where a bare "+" can be read as a space: "1.2.0+5" becomes
    // "1.2.0%2B5".
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and
    // match the first test for the wrong reason.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c >= 0x80 || c == '+') out += fmt::format("%{:02X}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

void replace_all(std::string& s, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a value that contains the placeholder is not
    // expanded again and the loop ends.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

Outcome<std::string> endpoint_url(const UpdaterConfig& config) {
    std::string chosen;
    // An empty override counts as unset and falls back to the first configured endpoint.
    if (config.endpoint_override && !config.endpoint_override->empty()) {
        auto parsed = url::Url::parse(*config.endpoint_override);
        if (!parsed) return std::unexpected(std::string(url::message(parsed.error())));
        if (parsed->scheme() != "https")
            return std::unexpected(
                std::string("The configured updater endpoint must use a secure protocol like `https`."));
        chosen = parsed->href();
    } else {
        if (config.endpoints.empty()) return std::unexpected(std::string("updates are not configured"));
        chosen = config.endpoints.front();
    }
    const std::string version = encode_version(config.running.to_string());
    const std::pair<std::string_view, std::string_view> vars[] = {
        {"current_version", version},
        {"target", config.target.os},
        {"arch", config.target.arch},
        {"bundle_type", config.target.bundle_type}};
    // Parsing an override can percent-encode its braces, so "%7B%7Btarget%7D%7D" is replaced as
    // well as the plain "{{target}}".
    for (const auto& [name, value] : vars) replace_all(chosen, fmt::format("%7B%7B{}%7D%7D", name), value);
    // Doubled braces are literal ones to fmt, so this pattern yields "{{arch}}" for the name
    // "arch".
    for (const auto& [name, value] : vars) replace_all(chosen, fmt::format("{{{{{}}}}}", name), value);
    // Parsed after the substitution, since the inserted values are part of the address, and a
    // configured endpoint has not been parsed before this point.
    auto reparsed = url::Url::parse(chosen);
    if (!reparsed) return std::unexpected(std::string(url::message(reparsed.error())));
    // The built-in list is https by construction; an endpoint in the clear is never asked.
    if (reparsed->scheme() != "https")
        return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
    return reparsed->href();
}

UpdateService::UpdateService(UpdaterConfig config, std::shared_ptr<Updates> updates, util::BlockingPool& blocking)
    : config_(std::move(config)),
      updates_(std::move(updates)),
      blocking_(blocking),
      clock_([] { return std::chrono::steady_clock::now(); }) {}

// Runs on the blocking pool, called from run_once. The result has three outcomes: an error text,
// an empty optional when nothing newer is offered, or the release to download.
Outcome<std::optional<UpdateRelease>> UpdateService::query_update_endpoint() {
    auto url = TRY(endpoint_url(config_));

    std::string body;
    util::HttpGet get;
    get.url = url;
    get.headers = {"Accept: application/json"};
    get.user_agent = user_agent(config_);
    get.ca_file = config_.ca_file;
    get.timeouts = config_.check_timeouts;
    get.max_bytes = kMaxManifestBytes;
    get.on_head = [](const util::HttpHead& head) { return head.status >= 200 && head.status <= 299; };
    // Captures `body` by reference, which holds because http_get returns before `body` goes out of
    // scope.
    get.on_chunk = [&](std::string_view chunk) {
        body.append(chunk);
        return true;
    };
    auto got = util::http_get(get);
    if (!got) {
        log_updater().error("failed to check for updates: {}", got.error());
        return std::unexpected(got.error());
    }
    // on_head can only answer yes or no, so the status is tested again here to give a refused
    // response its own message.
    const long status = got->head.status;
    if (status < 200 || status > 299) {
        log_updater().error("update endpoint did not respond with a successful status code");
        return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
    }
    // 204 means no update and carries no body, so it must be handled before the parser, which
    // would reject empty text.
    if (status == 204) return std::optional<UpdateRelease>{};

    json parsed;
    // json::parse throws on malformed text; the exception is turned into an ordinary failure here.
    try {
        parsed = json::parse(body);
    } catch (const json::exception& e) {
        log_updater().error("failed to deserialize update response: {}", e.what());
        return std::unexpected(std::string(e.what()));
    }
    auto manifest = read_release_manifest(parsed);
    if (!manifest) {
        log_updater().error("failed to deserialize update response: {}", manifest.error());
        return std::unexpected(manifest.error());
    }
    return choose_release(*manifest, config_.running, config_.target);
}

Outcome<std::vector<std::uint8_t>> UpdateService::download_update(const UpdateRelease& release) {
    // The clock starts before the request, so the reported average rate includes the time spent
    // connecting. The length is unknown until the response head arrives.
    ProgressPacer pacer(clock_(), std::nullopt);
    // The package is code we go on to run: never fetched in the clear.
    if (auto parsed = url::Url::parse(release.download_url); !parsed || parsed->scheme() != "https")
        return std::unexpected(std::string("The download address must use a secure protocol like `https`."));
    // A signature that this build's key did not make is refused before any byte is fetched.
    TRY(check_signature_key(release.signature, config_.pubkey));

    std::vector<std::uint8_t> buffer;
    // Carries the status message out of on_head, whose return value is only a bool.
    std::string refused;
    util::HttpGet get;
    get.url = release.download_url;
    get.headers = {"Accept: application/octet-stream"};
    get.user_agent = user_agent(config_);
    get.ca_file = config_.ca_file;
    get.timeouts = config_.download_timeouts;
    get.max_bytes = kMaxPackageBytes;
    get.on_head = [&](const util::HttpHead& head) {
        if (head.status < 200 || head.status > 299) {
            refused = fmt::format("`Download request failed with status: {} {}`", head.status, head.reason);
            return false;
        }
        pacer.set_content_length(head.content_length ? read_content_length(*head.content_length) : std::nullopt);
        return true;
    };
    get.on_chunk = [&](std::string_view chunk) {
        // Most chunks of a fast download give no report, but their bytes are still counted by the
        // pacer and stored below.
        if (auto p = pacer.on_chunk(chunk.size(), clock_())) {
            updates_->emit_state({{"status", "downloading"},
                                  {"nextVersion", release.version_text},
                                  {"percent", p->percent},
                                  {"bytesPerSecond", p->bytes_per_second}});
        }
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        return true;
    };
    auto got = TRY(util::http_get(get));
    // Tested before `stopped`, so that a refused status shows its own message and not the general
    // one.
    if (!refused.empty()) return std::unexpected(refused);
    if (got.stopped) return std::unexpected(std::string("the download was stopped"));
    // The signature covers the complete package, so it can be verified only now; the buffer is
    // returned only if that succeeds.
    if (auto ok = verify_package(buffer, release.signature, config_.pubkey, release.version_text); !ok)
        return std::unexpected(ok.error());
    return buffer;
}

// Returns an empty text on success and the failure otherwise. On success it has already emitted
// the closing state, "not-available" or "ready", so the caller emits nothing more.
asio::awaitable<std::string> UpdateService::run_once() {
    std::string failure;
    auto query = co_await blocking_.run([this] { return query_update_endpoint(); });
    // Two layers are unpacked in turn: the outer one tells failure from success, the inner one
    // whether there is a release.
    if (!query) {
        failure = query.error();
    } else if (!*query) {
        updates_->emit_state({{"status", "not-available"}, {"lastCheckedAt", clock::now_ms()}});
    } else if (!install_root()) {
        // Downloading a package this program cannot install would only start over at every launch.
        failure = kNotUpdatable;
    } else {
        // Lives in the coroutine frame, so the reference captured for the download below stays
        // valid across the co_await.
        UpdateRelease release = std::move(**query);
        updates_->emit_state({{"status", "available"}, {"nextVersion", release.version_text}});
        auto bytes = co_await blocking_.run([this, &release] { return download_update(release); });
        if (!bytes) {
            failure = bytes.error();
        } else {
            updates_->emit_state({{"status", "ready"},
                                  {"nextVersion", release.version_text},
                                  {"releaseNotes", release.notes ? json(*release.notes) : json(nullptr)}});
            log_updates().info("Tarnix Browser {} is downloaded and ready", release.version_text);
            // Comes last because it moves `release` away, and the state and the log line above
            // still read it.
            updates_->park(PendingUpdate{std::move(release), std::move(*bytes)});
        }
    }
    co_return failure;
}

std::optional<std::filesystem::path> UpdateService::install_root() const {
    // A configured root wins; otherwise the root is looked up from the path of the running
    // executable.
    if (config_.install_root) return config_.install_root;
    std::error_code ec;
    // With an error code, read_symlink does not throw; on failure it gives an empty path to look
    // up.
    return find_install_root(std::filesystem::read_symlink("/proc/self/exe", ec));
}

asio::awaitable<json> UpdateService::check_for_updates(bool report_errors) {
    // The lock is held in the coroutine frame until the function returns. A second caller does not
    // wait for the running check but gets the current state at once.
    auto busy = updates_->busy.try_lock();
    if (!busy) co_return updates_->state();
    // No new check while a downloaded update waits for installation.
    if (updates_->has_pending()) co_return updates_->state();

    // Each way out from here must replace this state, or the page would stay at "checking":
    // run_once does so on success, the branches below on failure.
    updates_->emit_state({{"status", "checking"}});
    std::string failure;
    try {
        failure = co_await run_once();
    } catch (const std::exception& e) {
        // A library's exception ends the run like any other failure.
        failure = e.what();
    }
    if (!failure.empty()) {
        log_updates().warn("update check: {}", failure);
        // Failures of background checks are only logged, and the page goes back to "idle"; a
        // caller that asked for errors gets the message.
        if (report_errors) {
            updates_->emit_state({{"status", "error"},
                                  {"message", fmt::format("Couldn't check for updates ({}).", failure)},
                                  {"lastCheckedAt", clock::now_ms()}});
        } else {
            updates_->emit_state({{"status", "idle"}, {"lastCheckedAt", clock::now_ms()}});
        }
    }
    co_return updates_->state();
}

asio::awaitable<Result<json>> UpdateService::install_update(std::function<Result<void>()> save_state) {
    auto pending = updates_->take_pending();
    if (!pending) co_return std::unexpected(AppError::invalid("No update is ready."));
    // A missing callback counts as saved. A failed save is logged but does not stop the
    // installation.
    auto saved = co_await blocking_.run([&] { return save_state ? save_state() : Result<void>{}; });
    if (!saved) log_updates().error("saving before the update failed: {}", saved.error().display());
    log_updates().info("installing Tarnix Browser {}", pending->release.version_text);
    // The lambda refers to `pending`, which the suspended coroutine keeps alive until the work is
    // done.
    auto installed = co_await blocking_.run(
        [&] { return install_downloaded_update(pending->release, pending->package); });
    if (!installed) co_return std::unexpected(AppError::invalid(installed.error()));
    // Only a test's exit hook comes back here.
    co_return json(nullptr);
}

Outcome<void> UpdateService::install_downloaded_update(const UpdateRelease& release,
                                                       std::span<const std::uint8_t> package) {
    // Verified once more directly before unpacking, because the package has been held in memory
    // since the download and an unknown time may have passed.
    if (auto ok = verify_package(package, release.signature, config_.pubkey, release.version_text); !ok)
        return std::unexpected(ok.error());
    const auto root = install_root();
    if (!root) return std::unexpected(std::string(kNotUpdatable));
    if (auto done = install_tarball(*root, release.version_text, package, config_.install_options); !done)
        return std::unexpected(done.error());
    // std::_Exit runs no destructors or exit handlers, so log lines still buffered would be lost
    // without these flushes.
    log::get("tarnix_browser").flush();
    log_updates().flush();
    // With a hook set, control returns and install_update answers with null; without one, the call
    // ends the process.
    if (config_.exit_process) {
        config_.exit_process();
        return {};
    }
    // The new version is in place: nothing of this one runs on.
    std::_Exit(0);
}

asio::awaitable<void> run_update_auto_check(std::shared_ptr<UpdateService> service, std::function<bool()> enabled,
                                            AutoCheckTimes times) {
    // Taking `service` by value keeps it alive for as long as this coroutine exists. The first
    // check waits for `times.first`, so it does not compete with the start of the program.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(times.first);
    co_await timer.async_wait(asio::use_awaitable);
    while (true) {
        // `enabled` is asked again in every round, so a changed setting takes effect without a
        // restart; an empty function means enabled. The returned state is dropped.
        if (!enabled || enabled()) (void)co_await service->check_for_updates(false);
        // Set after the check has finished, so the interval runs from its end and a slow download
        // cannot make rounds overlap.
        timer.expires_after(times.every);
        co_await timer.async_wait(asio::use_awaitable);
    }
}

}  // namespace tarnix::update
