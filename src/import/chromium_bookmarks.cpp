#include "import/chromium_bookmarks.hpp"

#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "address/json_readers.hpp"
#include "util/white_space.hpp"

namespace tarnix::import {

namespace {

using nlohmann::json;

struct Root {
    const char* member;
    std::optional<std::string> label;
    bool show_on_bar;
};

std::string trimmed_member(const json& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return {};
    return std::string(trim_white_space(it->get_ref<const std::string&>()));
}

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// The reader's nesting limit bounds the depth of this recursion.
void walk_bookmark_folder(const json& node, const std::optional<std::string>& path, const Root& root,
                          std::vector<ImportedBookmark>& out) {
    if (!node.is_object()) return;
    auto type = node.find("type");
    if (type == node.end() || !type->is_string()) return;
    const std::string name = trimmed_member(node, "name");
    if (*type == "folder") {
        std::optional<std::string> inner = path;
        if (!name.empty()) inner = path ? *path + " / " + name : name;
        auto children = node.find("children");
        if (children != node.end() && children->is_array())
            for (const auto& child : *children) walk_bookmark_folder(child, inner, root, out);
    } else if (*type == "url") {
        std::string url = trimmed_member(node, "url");
        if (!is_web_address(url)) return;
        ImportedBookmark b;
        b.title = name.empty() ? url : name;
        b.url = std::move(url);
        b.folder = path ? path : root.label;
        b.show_on_bar = root.show_on_bar;
        out.push_back(std::move(b));
    }
}

void read_file(const std::filesystem::path& file, std::vector<ImportedBookmark>& out) {
    const json doc = address::read_json_file(file);
    if (!doc.is_object()) return;
    auto roots = doc.find("roots");
    if (roots == doc.end() || !roots->is_object()) return;
    const Root table[] = {
        {"bookmark_bar", std::nullopt, true},
        {"other", "Other bookmarks", false},
        {"synced", "Mobile bookmarks", false},
    };
    for (const auto& root : table) {
        auto member = roots->find(root.member);
        if (member == roots->end() || !member->is_object()) continue;
        auto children = member->find("children");
        if (children == member->end() || !children->is_array()) continue;
        for (const auto& child : *children) walk_bookmark_folder(child, std::nullopt, root, out);
    }
}

}  // namespace

std::vector<ImportedBookmark> read_chromium_bookmarks(const std::filesystem::path& profile_folder) {
    std::vector<ImportedBookmark> all;
    read_file(profile_folder / "Bookmarks", all);
    read_file(profile_folder / "AccountBookmarks", all);
    std::vector<ImportedBookmark> unique;
    unique.reserve(all.size());
    std::unordered_set<std::string> seen;
    for (auto& b : all)
        if (seen.insert(b.url).second) unique.push_back(std::move(b));
    return unique;
}

}  // namespace tarnix::import
