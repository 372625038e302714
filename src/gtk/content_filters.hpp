#pragma once
// The shields' content-rule lists, compiled once per distinct text and kept on disk
// in a filter store: a later start loads the compiled list instead of compiling it
// again. Window thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

namespace tarnix::platform::gtk {

class ContentFilters {
public:
    // Gets the compiled list, or null when it cannot be compiled (the error is logged).
    using Ready = std::function<void(WebKitUserContentFilter*)>;

    ContentFilters();
    ~ContentFilters();

    // `ready` runs once, at once when the list is at hand, else when it is.
    void get(const std::filesystem::path& store_folder, const std::string& rules_json, Ready ready);

    struct State;  // shared with the answers on their way

private:
    std::shared_ptr<State> state_;
};

// The store identifier of a rule list: the same text gives the same one.
std::string content_rules_identifier(const std::string& rules_json);

}  // namespace tarnix::platform::gtk
