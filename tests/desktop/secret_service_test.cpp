// Against a real Secret Service. These run only under tests/desktop/real_keyring.sh,
// which gives them a private session bus and a throwaway keyring: they must never
// touch the keyring of the person running the tests.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "desktop/data_protection.hpp"
#include "desktop/secret_service_key.hpp"
#include "../store/temp_dir.hpp"

using namespace tarnix;
using tarnix::desktop::Bytes;
using tarnix::desktop::KeyFile;
using tarnix::desktop::KeyringOrFileProtection;
using tarnix::desktop::SecretServiceKey;
using tarnix::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// "unlocked": a private bus with an unlocked keyring; "none": no session bus at all.
std::string keyring_mode() {
    // getenv gives null when the variable is not set, and std::string must not be built from null,
    // hence the test. Each test compares the result with the one mode it needs and skips
    // otherwise; a third mode, "silent", stands for a bus on which the test itself plays the
    // service.
    const char* mode = std::getenv("TARNIX_TEST_KEYRING");
    return mode ? mode : "";
}

Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Locks every collection of the test's keyring; unlocking would need a prompt.
void lock_keyring() {
    GError* error = nullptr;
    // Without the flag the service object would not load its collections, and the list taken from
    // it next would be null.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(service) << error->message;
    GList* collections = secret_service_get_collections(service);
    GList* locked = nullptr;
    // The call reports through locked which collections it did lock; an empty list would be null
    // and fail the check below. Both lists own references to their items, so each is freed
    // together with them.
    secret_service_lock_sync(service, collections, nullptr, &locked, &error);
    EXPECT_FALSE(error) << error->message;
    EXPECT_TRUE(locked);
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
}

// Takes the Secret Service's name on the test's bus and never answers a call:
// calls are dispatched to a main context that nobody runs.
class SilentSecretService {
public:
    // The new context is the thread's default only while the constructor runs. GDBus ties a
    // registered object to the context that is the default at that moment, so calls to the object
    // queue up in context_, which nobody iterates, and the caller gets no reply.
    SilentSecretService() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // This is a connection of its own, not the shared one that g_bus_get_sync would hand out,
        // so the destructor can close it without cutting off other users of the bus in this
        // process.
        if (address)
            connection_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        g_free(address);
        if (connection_) {
            node_ = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.Secret.Service'>"
                "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
                "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
                "<method name='ReadAlias'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
                "<property name='Collections' type='ao' access='read'/>"
                "</interface></node>",
                nullptr);
            // The method handler has an empty body, so even a dispatched call would get no reply.
            static const GDBusInterfaceVTable vtable = {[](auto...) {}, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so that whoever finds the
            // name taken also finds the object behind it.
            registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/secrets", node_->interfaces[0],
                                                              &vtable, nullptr, nullptr, &error);
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, &error);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // Any other result leaves owned_ false, as does a failure to connect; the test
                // then stops with why() as its message.
                owned_ = result == 1;
                g_variant_unref(reply);
            }
        }
        if (error) why_ = error->message, g_error_free(error);
        // Pops on the same thread that pushed, whether or not the steps above worked.
        g_main_context_pop_thread_default(context_);
    }
    // Undoes only what was reached: a registration_ of 0 and null pointers mark steps that did not
    // happen. The object is unregistered while the connection is still open, and the context goes
    // last.
    ~SilentSecretService() {
        if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (node_) g_dbus_node_info_unref(node_);
        g_main_context_unref(context_);
    }
    bool owned() const { return owned_; }
    const std::string& why() const { return why_; }

private:
    GMainContext* context_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint registration_ = 0;
    bool owned_ = false;
    std::string why_;
};

}  // namespace

TEST(RealSecretService, KeepsOneKeyPerDataDirectoryAndNeverPrompts) {
    if (keyring_mode() != "unlocked") GTEST_SKIP() << "needs the private keyring of tests/desktop/real_keyring.sh";
    TempDir dir, other_dir;

    {
        SecretServiceKey reader(dir.path());
        // key(false) may only look, so it must report an empty keyring and leave it empty.
        auto none = reader.key(false);
        ASSERT_FALSE(none);
        EXPECT_NE(none.error().display().find("holds no protection key"), std::string::npos) << none.error().display();
        // "No key yet" is an answer, not a miss to remember: creating right after works.
        auto made = reader.key(true);
        ASSERT_TRUE(made) << made.error().display();
    }
    Bytes sealed;
    {
        auto protection = desktop::make_platform_protection(dir.path());
        auto r = protection->protect(bytes("hunter2"));
        ASSERT_TRUE(r) << r.error().display();
        sealed = *r;
        EXPECT_EQ(sealed[0], KeyringOrFileProtection::keyring_format);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / KeyFile::file_name));

    // The key lives in the keyring: a new process (instance) reads what the first sealed.
    auto again = desktop::make_platform_protection(dir.path());
    auto plain = again->unprotect(sealed);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "hunter2");
    auto first_key = *SecretServiceKey(dir.path()).key(false);
    EXPECT_EQ(*SecretServiceKey(dir.path()).key(true), first_key) << "an existing key is never replaced";

    // Another data directory gets an item and a key of its own.
    auto other_key = SecretServiceKey(other_dir.path()).key(true);
    ASSERT_TRUE(other_key) << other_key.error().display();
    EXPECT_NE(*other_key, first_key);
    // The other directory has a key by now, so this fails because the key is the wrong one.
    EXPECT_FALSE(desktop::make_platform_protection(other_dir.path())->unprotect(sealed));

    // Locked: nothing is unlocked or shown; the keyring simply does not answer.
    lock_keyring();
    auto started = std::chrono::steady_clock::now();
    auto locked = SecretServiceKey(dir.path(), 3s).key(false);
    // An answer before the 3 s limit shows that the locked state was reported and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_FALSE(locked);
    EXPECT_NE(locked.error().display().find("locked"), std::string::npos) << locked.error().display();

    // Built after the locking, so no key read earlier can be at hand in it.
    auto fresh = desktop::make_platform_protection(dir.path());
    auto r = fresh->unprotect(sealed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Secret);
    EXPECT_NE(r.error().display().find("keyring's key"), std::string::npos) << r.error().display();
    // Sealing may fall back to the key file, while opening the keyring's data above may not.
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
    if (keyring_mode() != "none") GTEST_SKIP() << "needs a process without a session bus (tests/desktop/real_keyring.sh)";
    TempDir dir;
    auto started = std::chrono::steady_clock::now();
    auto key = SecretServiceKey(dir.path(), 3s).key(true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().display().find("does not answer"), std::string::npos) << key.error().display();

    auto protection = desktop::make_platform_protection(dir.path());
    auto sealed = protection->protect(bytes("hunter2"));
    ASSERT_TRUE(sealed) << sealed.error().display();
    EXPECT_EQ((*sealed)[0], KeyringOrFileProtection::file_format);
    auto plain = protection->unprotect(*sealed);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "hunter2");
}

TEST(RealSecretService, AServiceThatNeverAnswersIsBoundedInTime) {
    if (keyring_mode() != "silent") GTEST_SKIP() << "needs a private bus without a keyring (tests/desktop/real_keyring.sh)";
    SilentSecretService silent;
    ASSERT_TRUE(silent.owned()) << silent.why();
    TempDir dir;
    SecretServiceKey source(dir.path(), 500ms, 1h);
    auto started = std::chrono::steady_clock::now();
    auto key = source.key(true);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().display().find("no answer within 500 ms"), std::string::npos) << key.error().display();
    // The lower bound shows that the call waited out its limit and did not fail at once for
    // another reason; the upper one leaves slack for a slow machine.
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 3s);

    // The miss is remembered: the next call does not wait again.
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.key(false));
    // 100 ms is well under the 500 ms that a second full wait would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
}
