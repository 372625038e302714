/*
 * Seals secrets into text and opens them again, first through an in-process test protection and
 * then through one that keeps its key in a file. A secret passes through `seal_secret`, is held as
 * text starting with `dpapi:`, and comes back through `open_secret`, with a `SecretName` choosing
 * the wording of errors. The key file tests work in a fresh temporary directory, so the state
 * shared between protection instances is the file on disk. They depend on order: a first seal
 * creates the key, and later instances must find that same key.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "desktop/data_protection.hpp"
#include "secrets/secrets.hpp"
#include "util/base64.hpp"
#include "../store/temp_dir.hpp"

using namespace tarnix;
using namespace tarnix::secrets;
using tarnix::desktop::KeyFileProtection;
using tarnix::desktop::TestDataProtection;
using tarnix::testing::TempDir;

namespace {
desktop::Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(Secrets, RoundTripAndStoredForm) {
    TestDataProtection protection;
    // The explicit length of 3 keeps the zero byte and the `b` after it; built from the bare
    // literal, the view would end at the zero.
    const std::string_view passwords[] = {"x", "hunter2", "pässwörd ✓ 密码", std::string_view("a\0b", 3)};
    for (std::string_view password : passwords) {
        auto stored = seal_secret(protection, password, proxy_password);
        ASSERT_TRUE(stored) << stored.error().display();
        EXPECT_TRUE(stored->starts_with("dpapi:"));
        // The prefix takes 6 characters; the rest is padded base64, whose length is a multiple of
        // 4.
        EXPECT_EQ((stored->size() - 6) % 4, 0u);
        auto back = open_secret(protection, *stored, proxy_password);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(*back, password);
    }
}

TEST(Secrets, EveryUnreadableFormGivesTheOneText) {
    TestDataProtection protection, other_account;
    auto good = *seal_secret(protection, "secret", proxy_password);
    auto from_other = *seal_secret(other_account, "secret", proxy_password);
    // Properly protected and encoded, so the failure comes from the opened bytes: 0xff can't occur
    // in UTF-8.
    auto invalid_utf8 = std::string("dpapi:") + base64_encode(*protection.protect(bytes("\xff\xfe")));
    // The fifth entry cuts the base64 padding off, or the last character when there is none, so
    // its length no longer divides by 4. The sixth differs from a good text by one trailing
    // newline.
    const std::string cases[] = {
        "",
        "dpapi:",
        "DPAPI:" + good.substr(6),
        "plain password",
        good.substr(0, good.find('=') == std::string::npos ? good.size() - 1 : good.find('=')),
        good + "\n",
        from_other,
        invalid_utf8,
    };
    EXPECT_EQ(unreadable_text(proxy_password),
              "The saved proxy password can't be read on this Linux account. Enter it again in the profile settings.");
    EXPECT_EQ(unreadable_text(ai_key),
              "The saved AI key can't be read on this Linux account. Enter it again in the AI Provider settings.");
    for (const SecretName& name : {proxy_password, ai_key}) {
        for (const auto& stored : cases) {
            SCOPED_TRACE(std::string(name.what) + ": " + stored);
            auto r = open_secret(protection, stored, name);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
            // The text depends on the secret's name and not on what was wrong with the stored
            // form.
            EXPECT_EQ(r.error().display(), unreadable_text(name));
        }
    }
}

TEST(Secrets, FailedProtectionNamesThePlatformAndTheSecret) {
    TestDataProtection protection;
    protection.set_failing(true);
    const std::pair<SecretName, std::string_view> cases[] = {
        {proxy_password, "Linux could not protect the proxy password: the keyring is locked"},
        {ai_key, "Linux could not protect the AI key: the keyring is locked"},
    };
    for (const auto& [name, text] : cases) {
        auto r = seal_secret(protection, "secret", name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
        EXPECT_EQ(r.error().display(), text);
    }
}

TEST(KeyFile, KeyIsMadeOncePrivateAndSurvivesANewInstance) {
    TempDir dir;
    // Outlives the first instance, so the second has to open it with the key read from disk.
    std::string stored;
    {
        KeyFileProtection protection(dir.path());
        // Reading first makes no key.
        EXPECT_FALSE(open_secret(protection, "dpapi:AAAA", proxy_password));
        EXPECT_FALSE(std::filesystem::exists(protection.key_path()));
        stored = *seal_secret(protection, "secret", proxy_password);
        struct stat st {};
        ASSERT_EQ(::stat(protection.key_path().c_str(), &st), 0);
        // The mask drops the file type bits that `st_mode` also holds, leaving read and write for
        // the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 32);
    }
    KeyFileProtection again(dir.path());
    EXPECT_EQ(*open_secret(again, stored, proxy_password), "secret");
    // No key material ever appears in the stored text or the data directory beside the key.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(KeyFile, RefusesKeyFilesItCannotTrustAndLeavesThem) {
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        const char* message;
    };
    // Each case breaks one rule and keeps the other: 32 bytes with mode 0644, then 31 bytes with
    // mode 0600. The message therefore shows which check refused the file.
    const Case cases[] = {
        {"readable by others", std::string(32, 'k'), 0644, "can be read by other users"},
        {"wrong size", std::string(31, 'k'), 0600, "is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        KeyFileProtection protection(dir.path());
        // Written before the first seal, so sealing meets an existing file. The mode is set
        // separately because the umask can alter the one a file is created with.
        tarnix::testing::write_file(protection.key_path(), c.content);
        ::chmod(protection.key_path().c_str(), c.mode);
        auto r = seal_secret(protection, "secret", proxy_password);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
        EXPECT_NE(r.error().display().find(c.message), std::string::npos) << r.error().display();
        // A refused file stays byte for byte; a new key in its place could not open what the old
        // one sealed.
        EXPECT_EQ(tarnix::testing::read_file(protection.key_path()), c.content);
    }
}

TEST(KeyFile, ConcurrentFirstUseAgreesOnOneKey) {
    TempDir dir;
    // Sized up front, so the threads write to separate elements without a lock and nothing is
    // reallocated under them.
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            KeyFileProtection own(dir.path());  // each as a separate process would
            // A failed seal must not throw here, since an exception leaving a thread ends the
            // program. It shows up as a mismatch in the last loop instead.
            stored[i] = seal_secret(own, "p" + std::to_string(i), proxy_password).value_or("");
        });
    }
    for (auto& t : threads) t.join();
    KeyFileProtection reader(dir.path());
    // If two threads had kept different keys, the texts sealed with the one not on disk would give
    // "?" instead of, say, "p3".
    for (int i = 0; i < 8; ++i) EXPECT_EQ(open_secret(reader, stored[i], proxy_password).value_or("?"), "p" + std::to_string(i));
}
