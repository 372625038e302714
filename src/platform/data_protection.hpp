#pragma once
// The platform's protection of small secrets for the current user (proxy
// passwords, the AI key). The bytes it gives are opaque outside this layer.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "util/app_error.hpp"

namespace tarnix::platform {

using Bytes = std::vector<std::uint8_t>;

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // Errors are of kind Secret with a description of what failed.
    virtual Result<Bytes> protect(std::span<const std::uint8_t> plain) = 0;
    virtual Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) = 0;
};

// Linux: a random per-user key kept in a file of mode 0600 in the data
// directory, sealing with XSalsa20-Poly1305 (libsodium secretbox). The key is
// made on the first protection; a key file that is not a private regular file
// of this user with exactly 32 bytes is refused, never replaced.
class KeyFileProtection final : public DataProtection {
public:
    static constexpr const char* file_name = "protection.key";

    explicit KeyFileProtection(std::filesystem::path data_dir) : dir_(std::move(data_dir)) {}
    ~KeyFileProtection() override;

    Result<Bytes> protect(std::span<const std::uint8_t> plain) override;
    Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override;

    std::filesystem::path key_path() const { return dir_ / file_name; }

private:
    using Key = std::array<std::uint8_t, 32>;
    Result<Key> key(bool create);

    std::filesystem::path dir_;
    std::mutex mutex_;
    std::optional<Key> key_;
};

// For tests: a key of its own in memory (another instance stands for another
// user account), and failure on demand.
class TestDataProtection final : public DataProtection {
public:
    TestDataProtection();
    ~TestDataProtection() override;

    Result<Bytes> protect(std::span<const std::uint8_t> plain) override;
    Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override;

    // While set, every call fails as a locked keyring would.
    void set_failing(bool failing) { failing_ = failing; }
    int calls() const { return calls_; }

private:
    std::array<std::uint8_t, 32> key_;
    std::atomic<bool> failing_{false};
    std::atomic<int> calls_{0};
};

}  // namespace tarnix::platform
