#pragma once
// Update runs (check, download, verify, park) and installation.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "update/linux_install.hpp"
#include "update/release.hpp"
#include "update/updates.hpp"
#include "util/app_error.hpp"
#include "util/http_get.hpp"
#include "util/runtime.hpp"
#include "util/semver.hpp"

namespace tarnix::update {

inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

struct UpdaterConfig {
    SemVer running;
    std::vector<std::string> endpoints;  // the built-in list
    // TARNIX_UPDATE_URL as read; none when unset (an empty value keeps the built-in list).
    std::optional<std::string> endpoint_override;
    std::string pubkey;  // base64 of a minisign public-key file
    PlatformTarget target = this_platform();
    std::string ca_file;  // empty: the system's CAs
    util::HttpTimeouts check_timeouts{15000, 60000, 30};
    util::HttpTimeouts download_timeouts{15000, 0, 60};
    // Where the tarball goes; none: found from the running program.
    std::optional<std::filesystem::path> install_root;
    InstallOptions install_options;
    // What ends the process once the new version is in place.
    std::function<void()> exit_process;
};

// The endpoint to ask, after the override and the template variables; or the failure text.
[[nodiscard]] Outcome<std::string> endpoint_url(const UpdaterConfig& config);

class UpdateService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    UpdateService(UpdaterConfig config, std::shared_ptr<Updates> updates, util::BlockingPool& blocking);

    Updates& updates() { return *updates_; }
    const UpdaterConfig& config() const { return config_; }

    // One update run; never fails: failures become statuses. A run that finds another
    // one going on, or an update already waiting, answers the current state at once.
    asio::awaitable<nlohmann::json> check_for_updates(bool report_errors);

    // The release offered, none when nothing newer is, or the failure text. Blocking.
    [[nodiscard]] Outcome<std::optional<UpdateRelease>> query_update_endpoint();
    // The verified package, sending "downloading" as it arrives. Blocking.
    [[nodiscard]] Outcome<std::vector<std::uint8_t>> download_update(const UpdateRelease& release);

    // The page's installUpdate: saves, then installs; answers only when it failed.
    asio::awaitable<Result<nlohmann::json>> install_update(std::function<Result<void>()> save_state);
    // Verifies again and installs; returns only when the install failed (the process has
    // ended otherwise).
    [[nodiscard]] Outcome<void> install_downloaded_update(const UpdateRelease& release, std::span<const std::uint8_t> package);

    // Tests set the monotonic clock the progress reports read.
    void set_clock_for_tests(Clock clock) { clock_ = std::move(clock); }

private:
    // Where an update would go: the configured root, else the layout the running
    // program sits in; none when it can update nothing.
    std::optional<std::filesystem::path> install_root() const;
    // Query, then (where an update can be installed) download and park; the failure
    // text, empty when none.
    asio::awaitable<std::string> run_once();

    UpdaterConfig config_;
    std::shared_ptr<Updates> updates_;
    util::BlockingPool& blocking_;
    Clock clock_;
};

// The automatic checks: 60 s after start, then 4 hours after the end of each run,
// each while `enabled()` says so.
struct AutoCheckTimes {
    std::chrono::milliseconds first{60000};
    std::chrono::milliseconds every{14400000};
};
asio::awaitable<void> run_update_auto_check(std::shared_ptr<UpdateService> service, std::function<bool()> enabled,
                                            AutoCheckTimes times = {});

}  // namespace tarnix::update
