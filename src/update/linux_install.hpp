#pragma once
// Installing a release tarball beside the running version: unpacked into a new
// version folder, then the `current` link is switched in one rename.
//
//   {root}/current -> versions/{version}
//   {root}/versions/{version}/...

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "update/release.hpp"

namespace tarnix::update {

enum class InstallStep { Unpack, Seal, Link, Switch };

struct InstallOptions {
    // Called before each step; an error stops the install there, as a crash would.
    std::function<Outcome<void>(InstallStep)> before_step;
};

// The root whose `current` link leads to the version folder holding `executable`;
// none when the program does not run from such a layout.
std::optional<std::filesystem::path> find_install_root(const std::filesystem::path& executable);

// Unpacks `package` as version `version_text` under `root` and switches `current` to
// it. On any failure `current` still names the version it named before.
[[nodiscard]] Outcome<void> install_tarball(const std::filesystem::path& root, std::string_view version_text,
                                            std::span<const std::uint8_t> package, const InstallOptions& options = {});

}  // namespace tarnix::update
