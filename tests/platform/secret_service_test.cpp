// Against a real Secret Service. These run only under tests/platform/real_keyring.sh,
// which gives them a private session bus and a throwaway keyring: they must never
// touch the keyring of the person running the tests.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/data_protection.hpp"
#include "platform/secret_service_key.hpp"
#include "../store/temp_dir.hpp"

using namespace tarnix;
using tarnix::platform::Bytes;
using tarnix::platform::KeyFile;
using tarnix::platform::KeyringOrFileProtection;
using tarnix::platform::SecretServiceKey;
using tarnix::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// "unlocked": a private bus with an unlocked keyring; "none": no session bus at all.
std::string keyring_mode() {
    const char* mode = std::getenv("TARNIX_TEST_KEYRING");
    return mode ? mode : "";
}

Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Locks every collection of the test's keyring; unlocking would need a prompt.
void lock_keyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    GList* collections = secret_service_get_collections(service);
    GList* locked = nullptr;
    secret_service_lock_sync(service, collections, nullptr, &locked, &error);
    EXPECT_FALSE(error) << error->message;
    EXPECT_TRUE(locked);
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
}

}  // namespace

TEST(RealSecretService, KeepsOneKeyPerDataDirectoryAndNeverPrompts) {
    if (keyring_mode() != "unlocked") GTEST_SKIP() << "needs the private keyring of tests/platform/real_keyring.sh";
    TempDir dir, other_dir;

    {
        SecretServiceKey reader(dir.path());
        auto none = reader.key(false);
        ASSERT_FALSE(none);
        EXPECT_NE(none.error().display().find("holds no protection key"), std::string::npos) << none.error().display();
    }
    Bytes sealed;
    {
        auto protection = platform::make_platform_protection(dir.path());
        auto r = protection->protect(bytes("hunter2"));
        ASSERT_TRUE(r) << r.error().display();
        sealed = *r;
        EXPECT_EQ(sealed[0], KeyringOrFileProtection::keyring_format);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / KeyFile::file_name));

    // The key lives in the keyring: a new process (instance) reads what the first sealed.
    auto again = platform::make_platform_protection(dir.path());
    auto plain = again->unprotect(sealed);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "hunter2");
    auto first_key = *SecretServiceKey(dir.path()).key(false);
    EXPECT_EQ(*SecretServiceKey(dir.path()).key(true), first_key) << "an existing key is never replaced";

    // Another data directory gets an item and a key of its own.
    auto other_key = SecretServiceKey(other_dir.path()).key(true);
    ASSERT_TRUE(other_key) << other_key.error().display();
    EXPECT_NE(*other_key, first_key);
    EXPECT_FALSE(platform::make_platform_protection(other_dir.path())->unprotect(sealed));

    // Locked: nothing is unlocked or shown; the keyring simply does not answer.
    lock_keyring();
    auto started = std::chrono::steady_clock::now();
    auto locked = SecretServiceKey(dir.path(), 3s).key(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_FALSE(locked);
    EXPECT_NE(locked.error().display().find("locked"), std::string::npos) << locked.error().display();

    auto fresh = platform::make_platform_protection(dir.path());
    auto r = fresh->unprotect(sealed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
    EXPECT_NE(r.error().display().find("keyring's key"), std::string::npos) << r.error().display();
    auto fallback = fresh->protect(bytes("hunter2"));
    ASSERT_TRUE(fallback) << fallback.error().display();
    EXPECT_EQ((*fallback)[0], KeyringOrFileProtection::file_format);
    EXPECT_TRUE(std::filesystem::exists(dir / KeyFile::file_name));

    // A new data directory cannot store a key in a locked keyring either.
    TempDir third;
    auto stored = SecretServiceKey(third.path(), 3s).key(true);
    ASSERT_FALSE(stored);
    EXPECT_NE(stored.error().display().find("locked"), std::string::npos) << stored.error().display();
}

TEST(RealSecretService, NoSessionBusFallsBackToTheKeyFile) {
    if (keyring_mode() != "none") GTEST_SKIP() << "needs a process without a session bus (tests/platform/real_keyring.sh)";
    TempDir dir;
    auto started = std::chrono::steady_clock::now();
    auto key = SecretServiceKey(dir.path(), 3s).key(true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().display().find("does not answer"), std::string::npos) << key.error().display();

    auto protection = platform::make_platform_protection(dir.path());
    auto sealed = protection->protect(bytes("hunter2"));
    ASSERT_TRUE(sealed) << sealed.error().display();
    EXPECT_EQ((*sealed)[0], KeyringOrFileProtection::file_format);
    auto plain = protection->unprotect(*sealed);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "hunter2");
}
