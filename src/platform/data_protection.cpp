/*
 * Seals small secrets with a symmetric key and opens them again. The file-backed variant fetches
 * its key on first use, creating the file only when protecting, and keeps it in memory under a
 * mutex; the test variant draws a random key at construction. Both share the same sealing
 * functions, so their output has the same layout. Opening checks the form first and then lets the
 * authentication tag detect a wrong key or altered bytes.
 */
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace tarnix::platform {
namespace {

// Sealed form: one format byte, the nonce, then the authenticated cipher text.
constexpr std::uint8_t format_1 = 1;
// With libsodium's 24-byte nonce and 16-byte tag this is 41, so 10 plain bytes become 51 sealed
// ones.
constexpr std::size_t overhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

AppError sys_error(std::string_view what, const std::filesystem::path& path, int err) {
    return AppError::secret(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

bool init_sodium() {
    // The static runs `sodium_init` once, even with several threads arriving together, and keeps
    // its result. A return of 1 means the library was already initialized, hence the test for zero
    // or more.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

Result<Bytes> seal(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> plain) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    Bytes out(overhead + plain.size());
    out[0] = format_1;
    std::uint8_t* nonce = out.data() + 1;
    // A fresh nonce for each call is essential: reusing one with the same key would expose
    // relations between the plain texts. It need not be secret and is stored in front of the box.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce, key.data());
    return out;
}

Result<Bytes> open_sealed(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> sealed) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    // The size test must come first: it makes reading byte 0 valid and keeps the unsigned
    // subtractions below from wrapping. Exactly 41 bytes is allowed and opens to an empty secret.
    if (sealed.size() < overhead || sealed[0] != format_1)
        return std::unexpected(AppError::secret("the protected data is not in a known form"));
    const std::uint8_t* nonce = sealed.data() + 1;
    const std::uint8_t* box = nonce + crypto_secretbox_NONCEBYTES;
    // For 51 sealed bytes the box is 51 - 1 - 24 = 26 bytes, and without its 16-byte tag the plain
    // text is 10.
    std::size_t box_size = sealed.size() - 1 - crypto_secretbox_NONCEBYTES;
    Bytes out(box_size - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(out.data(), box, box_size, nonce, key.data()) != 0)
        return std::unexpected(AppError::secret("the protected data was sealed with another key or is damaged"));
    return out;
}

// Reads a key file only when it is a private regular file of this user.
Result<std::array<std::uint8_t, 32>> read_key(const std::filesystem::path& path, int fd) {
    std::array<std::uint8_t, 32> key{};
    struct stat st {};
    // Inspecting the open descriptor rather than the path ensures that the checks concern the very
    // file read below, even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0) return std::unexpected(sys_error("cannot inspect the key file", path, errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(AppError::secret(fmt::format("the key file {} is not a regular file", path.string())));
    if (st.st_uid != geteuid())
        return std::unexpected(AppError::secret(fmt::format("the key file {} belongs to another user", path.string())));
    // Any permission bit for group or others is refused: 0600 passes, 0640 leaves 040 and fails.
    if ((st.st_mode & 077) != 0)
        return std::unexpected(AppError::secret(fmt::format("the key file {} can be read by other users", path.string())));
    if (st.st_size != static_cast<off_t>(key.size()))
        return std::unexpected(AppError::secret(fmt::format("the key file {} is damaged", path.string())));
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file does not set errno, so a file that shrank after the size check is reported
        // as EIO.
        if (n <= 0) return std::unexpected(sys_error("cannot read the key file", path, n < 0 ? errno : EIO));
        got += static_cast<std::size_t>(n);
    }
    return key;
}

// Writes a new key beside the final name and links it into place, so that two
// processes starting at once agree on one key and nobody reads half a file.
Result<void> create_key(const std::filesystem::path& path) {
    if (!init_sodium()) return std::unexpected(AppError::secret("the cryptography library could not start"));
    std::array<std::uint8_t, 32> key{};
    randombytes_buf(key.data(), key.size());
    auto tmp = path;
    tmp += fmt::format(".new-{}-{}", getpid(), randombytes_random());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(sys_error("cannot create the key file", tmp, errno));
    // Syncing before the link means the final name appears only after the key bytes were flushed.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // Saved at once, because `close` and `unlink` may overwrite errno.
    int err = errno;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    if (!ok) {
        ::unlink(tmp.c_str());
        return std::unexpected(sys_error("cannot write the key file", tmp, err));
    }
    // `link` fails when the name exists, where `rename` would replace a key that may already have
    // sealed data. EEXIST therefore counts as success: another process was first, and the caller
    // reads that key.
    int linked = ::link(tmp.c_str(), path.c_str());
    err = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && err != EEXIST) return std::unexpected(sys_error("cannot create the key file", path, err));
    return {};
}

}  // namespace

KeyFileProtection::~KeyFileProtection() {
    if (key_) sodium_memzero(key_->data(), key_->size());
}

Result<KeyFileProtection::Key> KeyFileProtection::key(bool create) {
    // Held during the file work too, so threads of this instance load the key one after another
    // and the later ones find it in memory.
    std::lock_guard lock(mutex_);
    if (key_) return *key_;
    auto path = key_path();
    // The first pass may find no file and create one; the second opens whatever file won the name.
    // The key just generated is not used directly, since another process's key may be in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With O_NOFOLLOW a symbolic link at this name makes the open fail instead of being
        // followed.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            auto key = read_key(path, fd);
            ::close(fd);
            if (!key) return std::unexpected(key.error());
            key_ = *key;
            return *key_;
        }
        if (errno != ENOENT) return std::unexpected(sys_error("cannot open the key file", path, errno));
        // Opening sealed data must not make a key: a new one could not open anything sealed
        // before.
        if (!create) return std::unexpected(AppError::secret(fmt::format("the key file {} does not exist", path.string())));
        if (auto r = create_key(path); !r) return std::unexpected(r.error());
    }
    return std::unexpected(AppError::secret(fmt::format("the key file {} vanished", path.string())));
}

Result<Bytes> KeyFileProtection::protect(std::span<const std::uint8_t> plain) {
    auto k = key(true);
    if (!k) return std::unexpected(k.error());
    auto out = seal(*k, plain);
    // `k` is this call's own copy, so wiping it leaves the cached key usable; the destructor wipes
    // that one.
    sodium_memzero(k->data(), k->size());
    return out;
}

Result<Bytes> KeyFileProtection::unprotect(std::span<const std::uint8_t> sealed) {
    auto k = key(false);
    if (!k) return std::unexpected(k.error());
    auto out = open_sealed(*k, sealed);
    sodium_memzero(k->data(), k->size());
    return out;
}

TestDataProtection::TestDataProtection() {
    init_sodium();
    randombytes_buf(key_.data(), key_.size());
}

TestDataProtection::~TestDataProtection() { sodium_memzero(key_.data(), key_.size()); }

Result<Bytes> TestDataProtection::protect(std::span<const std::uint8_t> plain) {
    // Counted before the failure test, so refused calls are included.
    ++calls_;
    if (failing_) return std::unexpected(AppError::secret("the keyring is locked"));
    return seal(key_, plain);
}

Result<Bytes> TestDataProtection::unprotect(std::span<const std::uint8_t> sealed) {
    ++calls_;
    if (failing_) return std::unexpected(AppError::secret("the keyring is locked"));
    return open_sealed(key_, sealed);
}

}  // namespace tarnix::platform
