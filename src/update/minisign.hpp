#pragma once
// minisign signatures (Ed25519, over the BLAKE2b-512 of the file for "ED", over the
// file itself for the legacy "Ed"), as the release tooling makes them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/release.hpp"

namespace tarnix::update {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The configuration's form: the base64 text of a public-key file (a comment line and
// the key line), or the key line alone.
[[nodiscard]] Outcome<MinisignKey> read_public_key(std::string_view base64_file);

// Reads the signature and checks that the configured key made it, before anything
// is downloaded.
[[nodiscard]] Outcome<void> check_signature_key(std::string_view signature_base64, std::string_view public_key_base64);

// Verifies `data` against the base64 text of a signature file: the key id, the
// signature, the trusted comment's own signature, and that the trusted comment names
// `version` ("version:{v}" among its fields, with or without a leading "v").
[[nodiscard]] Outcome<void> verify_package(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                           std::string_view public_key_base64, std::string_view version);

}  // namespace tarnix::update
