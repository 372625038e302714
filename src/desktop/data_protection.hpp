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

namespace tarnix::desktop {

using Bytes = std::vector<std::uint8_t>;

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // Errors are of kind Secret with a description of what failed.
    [[nodiscard]] virtual Result<Bytes> protect(std::span<const std::uint8_t> plain) = 0;
    [[nodiscard]] virtual Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) = 0;
};

using SealingKey = std::array<std::uint8_t, 32>;

// A place that keeps the per-user sealing key.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The key; with `create`, one is made and kept when there is none yet.
    // Errors are of kind Secret and say why the key cannot be had now.
    [[nodiscard]] virtual Result<SealingKey> key(bool create) = 0;
};

// A random per-user key kept in a file of mode 0600 in the data directory.
// A key file that is not a private regular file of this user with exactly 32
// bytes is refused, never replaced.
class KeyFile final : public KeySource {
public:
    static constexpr const char* file_name = "protection.key";

    explicit KeyFile(std::filesystem::path data_dir) : dir_(std::move(data_dir)) {}
    ~KeyFile() override;

    [[nodiscard]] Result<SealingKey> key(bool create) override;
    std::filesystem::path key_path() const { return dir_ / file_name; }

private:
    std::filesystem::path dir_;
    std::mutex mutex_;
    std::optional<SealingKey> key_;
};

// Seals with XSalsa20-Poly1305 (libsodium secretbox) under the key file's key
// alone; the sealed form starts with format byte 1.
class KeyFileProtection final : public DataProtection {
public:
    static constexpr const char* file_name = KeyFile::file_name;

    explicit KeyFileProtection(std::filesystem::path data_dir) : file_(std::move(data_dir)) {}

    [[nodiscard]] Result<Bytes> protect(std::span<const std::uint8_t> plain) override;
    [[nodiscard]] Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override;

    std::filesystem::path key_path() const { return file_.key_path(); }

private:
    KeyFile file_;
};

// The keyring's key where the keyring answers (format byte 2), else the key
// file's (format byte 1). Unprotection picks the key by the format byte, so
// values sealed under either keep reading while their key can be had.
class KeyringOrFileProtection final : public DataProtection {
public:
    static constexpr std::uint8_t keyring_format = 2;
    static constexpr std::uint8_t file_format = 1;

    KeyringOrFileProtection(std::unique_ptr<KeySource> keyring, std::unique_ptr<KeySource> file)
        : keyring_(std::move(keyring)), file_(std::move(file)) {}

    [[nodiscard]] Result<Bytes> protect(std::span<const std::uint8_t> plain) override;
    [[nodiscard]] Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override;

private:
    std::unique_ptr<KeySource> keyring_;
    std::unique_ptr<KeySource> file_;
    std::atomic<bool> keyring_answered_{true};  // for logging each change once
};

// The protection the application uses: the desktop's Secret Service, else the
// key file in `data_dir`.
std::shared_ptr<DataProtection> make_platform_protection(const std::filesystem::path& data_dir);

// For tests: a key of its own in memory (another instance stands for another
// user account), and failure on demand.
class TestDataProtection final : public DataProtection {
public:
    TestDataProtection();
    ~TestDataProtection() override;

    [[nodiscard]] Result<Bytes> protect(std::span<const std::uint8_t> plain) override;
    [[nodiscard]] Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override;

    // While set, every call fails as a locked keyring would.
    void set_failing(bool failing) { failing_ = failing; }
    int calls() const { return calls_; }

private:
    std::array<std::uint8_t, 32> key_;
    std::atomic<bool> failing_{false};
    std::atomic<int> calls_{0};
};

}  // namespace tarnix::desktop
