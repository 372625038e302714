#include "import/profile_scanner.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "address/json_readers.hpp"
#include "import/chromium_bookmarks.hpp"
#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/file_read.hpp"
#include "util/white_space.hpp"

namespace tarnix::import {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Candidate {
    std::string name;
    fs::path path;
};

bool is_profile_folder_name(std::string_view name) {
    if (name == "Default") return true;
    constexpr std::string_view prefix = "Profile ";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::vector<Candidate> candidates(const fs::path& user_data) {
    std::vector<Candidate> found;
    std::error_code ec;
    for (fs::directory_iterator it(user_data, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!url::is_valid_utf8(name) || !is_profile_folder_name(name)) continue;
        found.push_back({std::move(name), it->path()});
    }
    if (found.empty()) found.push_back({"Default", user_data});
    std::ranges::sort(found, [](const Candidate& a, const Candidate& b) {
        const bool a_default = a.name == "Default", b_default = b.name == "Default";
        if (a_default != b_default) return a_default;
        if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
        return a.name < b.name;
    });
    return found;
}

std::optional<std::string> trimmed_text(const json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    std::string_view t = trim_white_space(it->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

const json& profile_entry(const json& local_state, const std::string& name) {
    static const json none;
    const json* at = &local_state;
    for (const std::string& key : {std::string("profile"), std::string("info_cache"), name}) {
        if (!at->is_object()) return none;
        auto it = at->find(key);
        if (it == at->end()) return none;
        at = &*it;
    }
    return *at;
}

std::optional<std::string> avatar(const fs::path& picture) {
    auto bytes = util::read_file(picture, max_avatar_bytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    return "data:image/png;base64," +
           base64_encode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

}  // namespace

fs::path user_config_folder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
        return fs::path(home) / ".config";
    return {};
}

std::vector<state::ImportableProfile> scan_browser_profiles(const fs::path& config_folder) {
    std::vector<state::ImportableProfile> out;
    for (const auto& browser : known_browsers) {
        const fs::path user_data = config_folder / fs::path(browser.user_data);
        std::error_code ec;
        if (!user_data.is_absolute() || !fs::is_directory(user_data, ec)) continue;
        const json local_state = address::read_json_file(user_data / "Local State");
        for (const auto& c : candidates(user_data)) {
            if (!is_file(c.path / "Preferences")) continue;
            const json& entry = profile_entry(local_state, c.name);
            state::ImportableProfile p;
            p.browser = browser.key;
            p.display_name = browser.display_name;
            p.profile_dir = url::to_valid_utf8(c.path.string());
            p.profile_name = c.name;
            p.profile_label = trimmed_text(entry, "name");
            p.account_name = trimmed_text(entry, "gaia_name");
            p.account_email = trimmed_text(entry, "user_name");
            p.bookmark_count = count_chromium_bookmarks(c.path);
            p.has_history = is_file(c.path / "History");
            p.account_avatar = avatar(c.path / "Google Profile Picture.png");
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::vector<state::ImportableProfile> scan_browser_profiles() { return scan_browser_profiles(user_config_folder()); }

}  // namespace tarnix::import
