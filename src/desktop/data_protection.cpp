#include "desktop/data_protection.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "desktop/secret_service_key.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::desktop {
namespace {

// Sealed form: one format byte naming the key, the nonce, then the
// authenticated cipher text.
constexpr std::uint8_t format_1 = 1;
constexpr std::size_t overhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

AppError sys_error(std::string_view what, const std::filesystem::path& path, int err) {
    return AppError::secret(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

bool init_sodium() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

[[nodiscard]] Result<Bytes> seal(const SealingKey& key, std::span<const std::uint8_t> plain, std::uint8_t format = format_1) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    Bytes out(overhead + plain.size());
    out[0] = format;
    std::uint8_t* nonce = out.data() + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce, key.data());
    return out;
}

[[nodiscard]] Result<Bytes> open_sealed(const SealingKey& key, std::span<const std::uint8_t> sealed, std::uint8_t format = format_1) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    if (sealed.size() < overhead || sealed[0] != format)
        return std::unexpected(AppError::secret("the protected data is not in a known form"));
    const std::uint8_t* nonce = sealed.data() + 1;
    const std::uint8_t* box = nonce + crypto_secretbox_NONCEBYTES;
    std::size_t box_size = sealed.size() - 1 - crypto_secretbox_NONCEBYTES;
    Bytes out(box_size - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(out.data(), box, box_size, nonce, key.data()) != 0)
        return std::unexpected(AppError::secret("the protected data was sealed with another key or is damaged"));
    return out;
}

// Reads a key file only when it is a private regular file of this user.
[[nodiscard]] Result<SealingKey> read_key(const std::filesystem::path& path, int fd) {
    SealingKey key{};
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::unexpected(sys_error("cannot inspect the key file", path, errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(AppError::secret(fmt::format("the key file {} is not a regular file", path.string())));
    if (st.st_uid != geteuid())
        return std::unexpected(AppError::secret(fmt::format("the key file {} belongs to another user", path.string())));
    if ((st.st_mode & 077) != 0)
        return std::unexpected(AppError::secret(fmt::format("the key file {} can be read by other users", path.string())));
    if (st.st_size != static_cast<off_t>(key.size()))
        return std::unexpected(AppError::secret(fmt::format("the key file {} is damaged", path.string())));
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(sys_error("cannot read the key file", path, n < 0 ? errno : EIO));
        got += static_cast<std::size_t>(n);
    }
    return key;
}

// Writes a new key beside the final name and links it into place, so that two
// processes starting at once agree on one key and nobody reads half a file.
[[nodiscard]] Result<void> create_key(const std::filesystem::path& path) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    SealingKey key{};
    randombytes_buf(key.data(), key.size());
    auto tmp = path;
    tmp += fmt::format(".new-{}-{}", getpid(), randombytes_random());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(sys_error("cannot create the key file", tmp, errno));
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    if (!ok) {
        ::unlink(tmp.c_str());
        return std::unexpected(sys_error("cannot write the key file", tmp, err));
    }
    int linked = ::link(tmp.c_str(), path.c_str());
    err = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && err != EEXIST) return std::unexpected(sys_error("cannot create the key file", path, err));
    return {};
}

// Seals or opens with the key of `source`, which is zeroed again after use.
[[nodiscard]] Result<Bytes> with_key(KeySource& source, bool create, auto&& use) {
    // Not TRY: it would copy the key out of the Result and leave that copy unwiped.
    auto k = source.key(create);
    if (!k) return std::unexpected(k.error());
    auto out = use(*k);
    sodium_memzero(k->data(), k->size());
    return out;
}

}  // namespace

KeyFile::~KeyFile() {
    if (key_) sodium_memzero(key_->data(), key_->size());
}

Result<SealingKey> KeyFile::key(bool create) {
    std::lock_guard lock(mutex_);
    if (key_) return *key_;
    auto path = key_path();
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            auto key = read_key(path, fd);
            ::close(fd);
            if (!key) return std::unexpected(key.error());
            key_ = *key;
            return *key_;
        }
        if (errno != ENOENT) return std::unexpected(sys_error("cannot open the key file", path, errno));
        if (!create) return std::unexpected(AppError::secret(fmt::format("the key file {} does not exist", path.string())));
        TRY(create_key(path));
    }
    return std::unexpected(AppError::secret(fmt::format("the key file {} vanished", path.string())));
}

Result<Bytes> KeyFileProtection::protect(std::span<const std::uint8_t> plain) {
    return with_key(file_, true, [&](const SealingKey& k) { return seal(k, plain); });
}

Result<Bytes> KeyFileProtection::unprotect(std::span<const std::uint8_t> sealed) {
    return with_key(file_, false, [&](const SealingKey& k) { return open_sealed(k, sealed); });
}

Result<Bytes> KeyringOrFileProtection::protect(std::span<const std::uint8_t> plain) {
    auto k = keyring_->key(true);
    if (k) {
        if (!keyring_answered_.exchange(true))
            log::get("tarnix_browser::platform").info("the keyring answers again; new secrets are sealed with its key");
        auto out = seal(*k, plain, keyring_format);
        sodium_memzero(k->data(), k->size());
        return out;
    }
    if (keyring_answered_.exchange(false))
        log::get("tarnix_browser::platform")
            .warn("the keyring does not answer ({}); sealing with the key file instead", k.error().display());
    return with_key(*file_, true, [&](const SealingKey& key) { return seal(key, plain, file_format); });
}

Result<Bytes> KeyringOrFileProtection::unprotect(std::span<const std::uint8_t> sealed) {
    if (sealed.empty()) return std::unexpected(AppError::secret("the protected data is not in a known form"));
    switch (sealed[0]) {
        case keyring_format: {
            auto k = keyring_->key(false);
            if (!k)
                return std::unexpected(AppError::secret(
                    "the data was sealed with the keyring's key, which cannot be had now: " + k.error().display()));
            auto out = open_sealed(*k, sealed, keyring_format);
            sodium_memzero(k->data(), k->size());
            return out;
        }
        case file_format:
            return with_key(*file_, false, [&](const SealingKey& k) { return open_sealed(k, sealed, file_format); });
        default:
            return std::unexpected(AppError::secret("the protected data is not in a known form"));
    }
}

std::shared_ptr<DataProtection> make_platform_protection(const std::filesystem::path& data_dir) {
    return std::make_shared<KeyringOrFileProtection>(std::make_unique<SecretServiceKey>(data_dir),
                                                     std::make_unique<KeyFile>(data_dir));
}

TestDataProtection::TestDataProtection() {
    init_sodium();
    randombytes_buf(key_.data(), key_.size());
}

TestDataProtection::~TestDataProtection() { sodium_memzero(key_.data(), key_.size()); }

Result<Bytes> TestDataProtection::protect(std::span<const std::uint8_t> plain) {
    ++calls_;
    if (failing_) return std::unexpected(AppError::secret("the keyring is locked"));
    return seal(key_, plain);
}

Result<Bytes> TestDataProtection::unprotect(std::span<const std::uint8_t> sealed) {
    ++calls_;
    if (failing_) return std::unexpected(AppError::secret("the keyring is locked"));
    return open_sealed(key_, sealed);
}

}  // namespace tarnix::desktop
