#pragma once
// The copy of the settings that the webview side reads, one lock per slot. The
// settings in the state stay the source; each slot is replaced whole.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "address/page_policy.hpp"

namespace tarnix::webview_manager {

// The profile preferences the content webviews read.
struct ProfilePrefs {
    bool save_passwords = true;
    bool autofill_forms = true;
};

struct SearchEnginePrefs {
    std::string name;
    std::string url_template;  // "{q}" stands for the query
};

struct UserExtensionFolder {
    std::string path;
    bool enabled = true;
    friend bool operator==(const UserExtensionFolder&, const UserExtensionFolder&) = default;
};

template <class T>
class PrefSlot {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

struct BrowserPrefs {
    PrefSlot<std::string> downloads_folder;  // empty when none is set
    PrefSlot<SearchEnginePrefs> search_engine;
    PrefSlot<ProfilePrefs> form_flags;
    PrefSlot<std::vector<UserExtensionFolder>> user_extensions;
    // The shields and boosts the tab webviews apply; none before the application sets it.
    PrefSlot<std::shared_ptr<const address::PagePolicyLock>> page_policy;
};

}  // namespace tarnix::webview_manager
