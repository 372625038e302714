/*
 * Fetches the sealing key from the Secret Service, or creates it there when asked to, and keeps a
 * copy in memory. key() answers from that copy or from a recent failure; otherwise it runs one
 * LookUp, which opens the service, searches, may store a new random key and then searches again.
 * The blocking calls of a LookUp share one Deadline. Prompts are refused by a SecretService
 * subclass whose type is given when the service is opened.
 */
#include "desktop/secret_service_key.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "util/try.hpp"

// A Secret Service proxy that refuses every prompt: the service asks for one
// to unlock a collection or to confirm access, and we never want a window.
// The prompt is dismissed without being shown and the call fails.
struct TarnixQuietService {
    SecretService parent;
};
struct TarnixQuietServiceClass {
    SecretServiceClass parent_class;
};

// Defines tarnix_quiet_service_get_type() and declares the init and class_init functions at global
// scope, so their definitions below must stay outside any namespace and keep these exact names.
G_DEFINE_TYPE(TarnixQuietService, tarnix_quiet_service, SECRET_TYPE_SERVICE)

namespace {

constexpr const char* prompt_refused = "the keyring wanted to show a prompt";

void dismiss(SecretPrompt* prompt) {
    // No callback: sent without waiting for a reply.
    g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
}

GVariant* refuse_prompt_sync(SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error) {
    dismiss(prompt);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, prompt_refused);
    return nullptr;
}

// The async path must still complete: the error is reported through `callback`, and the caller
// collects it with refuse_prompt_finish, which takes it out of the GTask. Without the report the
// caller would wait forever.
void refuse_prompt_async(SecretService* self, SecretPrompt* prompt, const GVariantType*, GCancellable*,
                         GAsyncReadyCallback callback, gpointer user_data) {
    dismiss(prompt);
    g_task_report_new_error(self, callback, user_data, reinterpret_cast<gpointer>(&refuse_prompt_async), G_IO_ERROR,
                            G_IO_ERROR_PERMISSION_DENIED, "%s", prompt_refused);
}

GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

}  // namespace

static void tarnix_quiet_service_init(TarnixQuietService*) {}

// Replaces the parent's three prompt handlers, so both blocking and async libsecret calls made
// through this type are refused.
static void tarnix_quiet_service_class_init(TarnixQuietServiceClass* klass) {
    klass->parent_class.prompt_sync = refuse_prompt_sync;
    klass->parent_class.prompt_async = refuse_prompt_async;
    klass->parent_class.prompt_finish = refuse_prompt_finish;
}

namespace tarnix::desktop {
namespace {

// One deleter for all the handles below. GObject types such as SecretService convert to gpointer
// and reach g_object_unref; GError, SecretValue and GHashTable are not GObjects and need their own
// overloads, or they would silently fall into the last one.
struct Unref {
    void operator()(GError* e) const { g_error_free(e); }
    void operator()(SecretValue* v) const { secret_value_unref(v); }
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, Unref>;
using ServicePtr = std::unique_ptr<SecretService, Unref>;
using CollectionPtr = std::unique_ptr<SecretCollection, Unref>;
using ItemPtr = std::unique_ptr<SecretItem, Unref>;
using ValuePtr = std::unique_ptr<SecretValue, Unref>;
using TablePtr = std::unique_ptr<GHashTable, Unref>;

const SecretSchema& schema() {
    // The zeroed rest of `made` ends the attribute list. With SECRET_SCHEMA_NONE the schema name
    // takes part in matching too, so changing the name or the attribute would make stored keys
    // impossible to find.
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = SecretServiceKey::schema_name;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = SecretServiceKey::data_dir_attribute;
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return s;
}

// Cancels the calls that use `get()` once the time limit passes.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        // Waits on the condition rather than sleeping, so a lookup that finishes early does not
        // have to sit out the limit. The predicate keeps a spurious wake-up from ending the wait.
        timer_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        // Joined before the unref, because the timer thread may be cancelling `cancellable_` at
        // this moment.
        timer_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread timer_;
};

struct Miss {
    AppError error;
    bool remember;  // false when the service answered that it holds no key yet
};

// One attempt against the service. `limit` covers the whole attempt and starts running in the
// constructor: if opening and searching take 4 of 5 seconds, storing and the second search share
// the last one. `dir_` is a reference, so the string passed in must outlive the object.
class LookUp {
public:
    LookUp(const std::string& dir, std::chrono::milliseconds limit)
        : dir_(dir), limit_(limit), deadline_(limit),
          attributes_(secret_attributes_build(&schema(), SecretServiceKey::data_dir_attribute, dir.c_str(), nullptr)) {}

    [[nodiscard]] std::expected<SealingKey, Miss> run(bool create) {
        GError* raw = nullptr;
        service_.reset(secret_service_open_sync(tarnix_quiet_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                deadline_.get(), &raw));
        if (!service_) return fail("the Secret Service does not answer", raw);
        auto found = find();
        // Storing is reached only when the service answered that it holds no key. After any other
        // failure, such as a locked keyring, a key may well exist, and a second one must not be
        // added.
        if (found || found.error().remember || !create) return found;
        TRY(store());
        // Another process may have stored its key at the same time: both keep the earliest.
        return find();
    }

private:
    // Takes ownership of `raw`. A cancelled call means the Deadline fired, so its text is replaced
    // by the time limit. Both overloads mark the miss as one to remember.
    std::unexpected<Miss> fail(std::string_view what, GError* raw) {
        ErrorPtr error(raw);
        std::string why = error ? error->message : "no reason given";
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            why = fmt::format("no answer within {} ms", limit_.count());
        return std::unexpected(Miss{AppError::secret(fmt::format("{}: {}", what, why)), true});
    }
    static std::unexpected<Miss> fail(std::string text) {
        return std::unexpected(Miss{AppError::secret(std::move(text)), true});
    }

    // The earliest item for this data directory; locked items count, so all
    // processes agree on which one holds the key.
    [[nodiscard]] std::expected<SealingKey, Miss> find() {
        GError* raw = nullptr;
        // SECRET_SEARCH_ALL is needed to compare all matches rather than get just one. Unlocking
        // is not requested, so locked items come back locked.
        GList* list = secret_service_search_sync(service_.get(), &schema(), attributes_.get(),
                                                 static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                 deadline_.get(), &raw);
        // The error decides, not the list: an empty result is a null list as well.
        if (raw) return fail("the keyring could not be searched", raw);
        std::vector<ItemPtr> items;
        // Each ItemPtr takes over the list's reference to its item, so g_list_free releases only
        // the links.
        for (GList* l = list; l; l = l->next) items.emplace_back(static_cast<SecretItem*>(l->data));
        g_list_free(list);
        if (items.empty())
            return std::unexpected(Miss{AppError::secret(fmt::format("the keyring holds no protection key for {}", dir_)), false});
        auto path = [](const ItemPtr& i) { return std::string_view(g_dbus_proxy_get_object_path(G_DBUS_PROXY(i.get()))); };
        auto first = std::ranges::min_element(items, [&](const ItemPtr& a, const ItemPtr& b) {
            auto ca = secret_item_get_created(a.get()), cb = secret_item_get_created(b.get());
            if (ca != cb) return ca < cb;
            auto pa = path(a), pb = path(b);
            // Items with the same creation time are ordered by object path, the shorter one first,
            // so a path ending in /9 comes before one ending in /10, which plain text order would
            // reverse.
            return pa.size() != pb.size() ? pa.size() < pb.size() : pa < pb;
        });
        // A locked first item ends the search even if a later one is readable; taking that one
        // would give this process a different key from the others.
        if (secret_item_get_locked(first->get())) return fail("the keyring is locked");
        ValuePtr value(secret_item_get_secret(first->get()));
        if (!value) return fail("the keyring gave no secret for the protection key");
        gsize size = 0;
        const gchar* text = secret_value_get(value.get(), &size);
        SealingKey key{};
        std::size_t got = 0;
        // The text must decode to exactly key.size() bytes. Too much data or stray characters make
        // the call fail, and too little shows in `got`. A partly filled key is wiped before
        // leaving.
        if (sodium_base642bin(key.data(), key.size(), text, size, nullptr, &got, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            got != key.size()) {
            sodium_memzero(key.data(), key.size());
            return fail(fmt::format("the keyring's protection key for {} is damaged", dir_));
        }
        return key;
    }

    // Stores a new random key in the default collection, only when that is unlocked.
    [[nodiscard]] std::expected<void, Miss> store() {
        GError* raw = nullptr;
        CollectionPtr collection(secret_collection_for_alias_sync(service_.get(), SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, deadline_.get(), &raw));
        if (raw) return fail("the keyring's default collection could not be read", raw);
        if (!collection) return fail("the keyring has no default collection");
        if (secret_collection_get_locked(collection.get())) return fail("the keyring is locked");

        SealingKey key{};
        randombytes_buf(key.data(), key.size());
        // Room for a 32-byte key: 44 characters and the final NUL, 45 in all. sodium_bin2base64
        // aborts the process when the buffer is too small, so a larger SealingKey needs a larger
        // buffer here.
        char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
        sodium_memzero(key.data(), key.size());
        // The secret value holds its own copy, so the key and its text can both be wiped from the
        // stack before the slow call to the keyring.
        ValuePtr value(secret_value_new(text, -1, "text/plain"));
        sodium_memzero(text, sizeof text);
        auto label = fmt::format("Tarnix Browser protection key ({})", dir_);
        // SECRET_ITEM_CREATE_NONE does not ask to replace an item with the same attributes, so a
        // key just stored by another process is kept and find() can choose between them.
        ItemPtr item(secret_item_create_sync(collection.get(), &schema(), attributes_.get(), label.c_str(), value.get(),
                                             SECRET_ITEM_CREATE_NONE, deadline_.get(), &raw));
        if (!item) return fail("the keyring could not store a protection key", raw);
        return {};
    }

    const std::string& dir_;
    std::chrono::milliseconds limit_;
    Deadline deadline_;
    TablePtr attributes_;
    ServicePtr service_;
};

// Different spellings of one folder, through links, dots or a relative path, must give the same
// attribute value, or the key would not be found again. weakly_canonical also accepts a path whose
// last parts do not exist yet. On an error the best form so far is used.
std::string absolute_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    if (ec) return dir.string();
    auto canonical = std::filesystem::weakly_canonical(abs, ec);
    return (ec ? abs : canonical).string();
}

}  // namespace

SecretServiceKey::SecretServiceKey(std::filesystem::path data_dir, std::chrono::milliseconds time_limit,
                                   std::chrono::milliseconds retry_after)
    : dir_(absolute_dir(data_dir)), time_limit_(time_limit), retry_after_(retry_after) {}

SecretServiceKey::~SecretServiceKey() {
    if (key_) sodium_memzero(key_->data(), key_->size());
}

Result<SealingKey> SecretServiceKey::key(bool create) {
    // Held during the whole lookup: other callers wait, then find the key or the miss already
    // recorded instead of asking the service again.
    std::lock_guard lock(mutex_);
    if (key_) return *key_;
    auto now = std::chrono::steady_clock::now();
    // A remembered miss is returned whatever `create` says, until `retry_after_` has passed.
    if (miss_ && now - miss_->first < retry_after_) return std::unexpected(miss_->second);
    miss_.reset();
    if (sodium_init() < 0) return std::unexpected(AppError::secret("the cryptography library could not start"));
    auto found = LookUp(dir_, time_limit_).run(create);
    if (!found) {
        // The clock is read again because the lookup may have used up its whole limit; the pause
        // counts from its end. A plain "no key yet" is not recorded, so key(true) right after
        // key(false) can create one at once.
        if (found.error().remember) miss_.emplace(std::chrono::steady_clock::now(), found.error().error);
        return std::unexpected(found.error().error);
    }
    key_ = *found;
    sodium_memzero(found->data(), found->size());
    return *key_;
}

}  // namespace tarnix::desktop
