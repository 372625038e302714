#pragma once
// The release manifest the endpoint answers with, and the release it offers.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/semver.hpp"

namespace tarnix::update {

// Failures of the updater are texts, passed on to the page unchanged.
template <class T>
using Outcome = std::expected<T, std::string>;

// Where this build looks in a `platforms` object, and the values of the
// endpoint's template variables.
struct PlatformTarget {
    std::string os;
    std::string arch;
    std::string bundle_type;  // "unknown" when the build is no recognised installer kind
    // "{os}-{arch}-{bundle_type}" (for a recognised kind), then "{os}-{arch}".
    std::vector<std::string> keys() const;
};
// This build: a Linux tarball, which is no installer kind of the manifest.
PlatformTarget this_platform();

struct PackageEntry {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<nlohmann::json> platforms;  // each entry checked when read
    std::optional<PackageEntry> top_level;
    nlohmann::json raw;
};

struct UpdateRelease {
    SemVer version;
    std::string version_text;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string download_url;
    std::string signature;
    nlohmann::json manifest;
};

// Reads the manifest; any missing or malformed required field fails the whole of it.
[[nodiscard]] Outcome<ReleaseManifest> read_release_manifest(const nlohmann::json& body);

// Semantic-version precedence with the build part compared last: a version with a
// build part ranks above the same version without one.
bool is_newer(const SemVer& offered, const SemVer& running);

// The release when it is newer than `running` (the version rule comes before the
// platform entry); none when nothing newer is offered.
[[nodiscard]] Outcome<std::optional<UpdateRelease>> choose_release(const ReleaseManifest& manifest, const SemVer& running,
                                                                   const PlatformTarget& target);

// "YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)", case-insensitive T and Z.
bool is_rfc3339(std::string_view text);

}  // namespace tarnix::update
