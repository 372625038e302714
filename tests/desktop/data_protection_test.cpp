/*
 * Tests protection that seals bytes with a key from a keyring, or from a key file when the keyring
 * does not answer. Each test builds its own Protection, whose FakeKeyring can be switched off,
 * emptied or inspected while KeyringOrFileProtection uses it, and whose KeyFile lives in a
 * temporary directory. Sealed data starts with a format byte that names the key it needs, so the
 * tests seal in one keyring state, change the state and open again. A keyring that fails during
 * opening must not lead to the key file.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <memory>
#include <string>

#include "desktop/data_protection.hpp"
#include "secrets/secrets.hpp"
#include "../store/temp_dir.hpp"

using namespace tarnix;
using tarnix::desktop::Bytes;
using tarnix::desktop::KeyFile;
using tarnix::desktop::KeyringOrFileProtection;
using tarnix::desktop::KeySource;
using tarnix::desktop::SealingKey;
using tarnix::testing::TempDir;

namespace {

// A keyring that answers or not on demand and keeps one key while it exists.
class FakeKeyring final : public KeySource {
public:
    // Failure comes in two kinds: a keyring that does not answer fails before stored is looked at,
    // and one that answers but is empty fails only when create is false. With create true an empty
    // keyring makes a random key once; later calls return that same key, as stored is then set.
    Result<SealingKey> key(bool create) override {
        ++calls;
        if (!answers) return std::unexpected(AppError::secret("the keyring is locked"));
        if (!stored && create) {
            stored.emplace();
            randombytes_buf(stored->data(), stored->size());
        }
        if (!stored) return std::unexpected(AppError::secret("the keyring holds no protection key"));
        return *stored;
    }

    bool answers = true;
    // Tests read this to see whether a key was made, and reset it to play a keyring that lost its
    // item.
    std::optional<SealingKey> stored;
    int calls = 0;
};

struct Protection {
    TempDir dir;
    // The raw pointer is kept only for steering; the unique_ptr built from it in the next member
    // owns the object. So keyring must stay declared before protection, and so must dir, as
    // members are initialised in the order of declaration.
    FakeKeyring* keyring = new FakeKeyring;
    KeyringOrFileProtection protection{std::unique_ptr<KeySource>(keyring), std::make_unique<KeyFile>(dir.path())};

    bool has_key_file() const { return std::filesystem::exists(dir / KeyFile::file_name); }
    Bytes seal(std::string_view text) {
        auto sealed = protection.protect(Bytes(text.begin(), text.end()));
        // A failure is thrown, not asserted, since the ASSERT macros of GoogleTest work only in
        // functions that return void.
        if (!sealed) throw std::runtime_error(sealed.error().display());
        return *sealed;
    }
    std::string open(const Bytes& sealed) {
        auto plain = protection.unprotect(sealed);
        if (!plain) throw std::runtime_error(plain.error().display());
        return {plain->begin(), plain->end()};
    }
};

}  // namespace

TEST(KeyringOrFile, SealsWithTheKeyringWhenItAnswersAndLeavesTheFileAlone) {
    Protection p;
    auto sealed = p.seal("hunter2");
    EXPECT_EQ(sealed[0], KeyringOrFileProtection::keyring_format);
    EXPECT_EQ(p.open(sealed), "hunter2");
    EXPECT_FALSE(p.has_key_file());
    // One key for all: a second secret uses the key already in the keyring.
    auto before = *p.keyring->stored;
    EXPECT_EQ(p.open(p.seal("other")), "other");
    EXPECT_EQ(*p.keyring->stored, before);
}

TEST(KeyringOrFile, FallsBackToTheKeyFileWhenTheKeyringDoesNotAnswer) {
    Protection p;
    p.keyring->answers = false;
    auto sealed = p.seal("hunter2");
    EXPECT_EQ(sealed[0], KeyringOrFileProtection::file_format);
    EXPECT_TRUE(p.has_key_file());
    EXPECT_EQ(p.open(sealed), "hunter2");
    EXPECT_FALSE(p.keyring->stored);
    // The form is the key file's own: the file alone reads it.
    desktop::KeyFileProtection file_only(p.dir.path());
    EXPECT_TRUE(file_only.unprotect(sealed));
}

TEST(KeyringOrFile, FileSealedValuesKeepReadingOnceTheKeyringAnswers) {
    Protection p;
    // Written by an earlier version that had only the key file.
    desktop::KeyFileProtection earlier(p.dir.path());
    auto old = *earlier.protect(Bytes{'o', 'l', 'd'});
    // Format 1 is the key file's, so KeyringOrFileProtection must choose the key by this byte and
    // not by which source answers now: the keyring answers all through this test.
    ASSERT_EQ(old[0], 1);
    EXPECT_EQ(p.open(old), "old");
    auto fresh = p.seal("new");
    EXPECT_EQ(fresh[0], KeyringOrFileProtection::keyring_format);
    EXPECT_EQ(p.open(fresh), "new");
    EXPECT_EQ(p.open(old), "old");
}

TEST(KeyringOrFile, KeyringSealedValueWithTheKeyringGoneIsASecretError) {
    Protection p;
    auto sealed = p.seal("hunter2");
    p.keyring->answers = false;
    auto r = p.protection.unprotect(sealed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
    EXPECT_EQ(r.error().display(), "the data was sealed with the keyring's key, which cannot be had now: the keyring is locked");
    // The key file is never tried for it, nor made.
    EXPECT_FALSE(p.has_key_file());

    // The callers' stored form reports it as unreadable, as for any other failure.
    p.keyring->answers = true;
    auto stored = *secrets::seal_secret(p.protection, "hunter2", secrets::proxy_password);
    p.keyring->answers = false;
    auto back = secrets::open_secret(p.protection, stored, secrets::proxy_password);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().kind(), ErrorKind::Secret);

    // A keyring that lost its item (or another user's keyring) cannot open it either.
    p.keyring->answers = true;
    // sealed was made with the key dropped here, so a newly made key could not open it either;
    // unprotect must only look for a key.
    p.keyring->stored.reset();
    r = p.protection.unprotect(sealed);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("holds no protection key"), std::string::npos) << r.error().display();
    EXPECT_FALSE(p.keyring->stored) << "reading must not make a key";
}

TEST(KeyringOrFile, RefusesFormsAndKeysThatDoNotMatch) {
    Protection p;
    auto keyring_sealed = p.seal("a");
    p.keyring->answers = false;
    // Sealing once in each state leaves a key in both places. The swapped format bytes below then
    // reach a key that exists, and the refusal comes from the check of the box and not from a
    // missing key.
    auto file_sealed = p.seal("b");
    p.keyring->answers = true;

    auto with_byte = [](Bytes b, std::uint8_t first) {
        b[0] = first;
        return b;
    };
    struct Case {
        const char* name;
        Bytes sealed;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "not in a known form"},
        {"format byte only", {2}, "not in a known form"},
        {"unknown format 0", with_byte(keyring_sealed, 0), "not in a known form"},
        {"unknown format 3", with_byte(keyring_sealed, 3), "not in a known form"},
        // A changed format byte sends the box to the other key, whose check refuses it.
        {"keyring box marked as file", with_byte(keyring_sealed, 1), "another key or is damaged"},
        {"file box marked as keyring", with_byte(file_sealed, 2), "another key or is damaged"},
        {"truncated", Bytes(keyring_sealed.begin(), keyring_sealed.end() - 1), "another key or is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = p.protection.unprotect(c.sealed);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
        EXPECT_NE(r.error().display().find(c.message), std::string::npos) << r.error().display();
    }
}
