#pragma once
// The per-user sealing key kept in the desktop's Secret Service (GNOME
// Keyring, KWallet and the like), one item per data directory.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/data_protection.hpp"

namespace tarnix::desktop {

// Never shows a prompt: a locked keyring, one without a default collection,
// no session bus or no Secret Service all count as "does not answer", and so
// does a service that takes longer than `time_limit`. The key is looked up
// once and kept in memory; after a miss the service is asked again only once
// `retry_after` has passed, so a hung service cannot slow every save.
class SecretServiceKey final : public KeySource {
public:
    static constexpr const char* schema_name = "com.tarnix.browser.DataProtection";
    static constexpr const char* data_dir_attribute = "data-dir";

    explicit SecretServiceKey(std::filesystem::path data_dir,
                              std::chrono::milliseconds time_limit = std::chrono::seconds(5),
                              std::chrono::milliseconds retry_after = std::chrono::seconds(30));
    ~SecretServiceKey() override;

    [[nodiscard]] Result<SealingKey> key(bool create) override;

    // The value of the item's data-dir attribute: the data directory made absolute.
    const std::string& data_dir_attribute_value() const { return dir_; }

private:
    [[nodiscard]] Result<SealingKey> look_up(bool create);

    std::string dir_;
    std::chrono::milliseconds time_limit_;
    std::chrono::milliseconds retry_after_;
    std::mutex mutex_;
    std::optional<SealingKey> key_;
    std::optional<std::pair<std::chrono::steady_clock::time_point, AppError>> miss_;
};

}  // namespace tarnix::desktop
