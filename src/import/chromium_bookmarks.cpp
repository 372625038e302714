#include "import/chromium_bookmarks.hpp"

#include <functional>
#include <iterator>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "address/json_readers.hpp"
#include "util/white_space.hpp"

namespace tarnix::import {

namespace {

using nlohmann::json;
using Folder = std::shared_ptr<const std::string>;

struct Root {
    const char* member;
    std::optional<std::string> label;
    bool show_on_bar;
};

const Root roots_table[] = {
    {"bookmark_bar", std::nullopt, true},
    {"other", "Other bookmarks", false},
    {"synced", "Mobile bookmarks", false},
};

// A view into the document, which outlives every walk over it.
std::string_view trimmed_member(const json& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return {};
    return trim_white_space(it->get_ref<const std::string&>());
}

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// Cut at `max_folder_path_bytes`, never inside a UTF-8 sequence.
std::string capped_path(std::string path) {
    if (path.size() <= max_folder_path_bytes) return path;
    std::size_t end = max_folder_path_bytes;
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
    path.resize(end);
    return path;
}

// Visits one file's web bookmarks in order. Each folder's path is built once and
// shared by everything below it, so memory follows the file's size, not the
// folder name's length times the number of children.
class Walk {
public:
    // Called with the trimmed URL and name (views into the document), the folder
    // path (null when none) and the root.
    using Visit = std::function<void(std::string_view, std::string_view, const Folder&, const Root&)>;

    explicit Walk(Visit visit) : visit_(std::move(visit)) {}

    // False when the file's folder paths exceed their budget.
    bool file(const json& doc) {
        if (!doc.is_object()) return true;
        auto roots = doc.find("roots");
        if (roots == doc.end() || !roots->is_object()) return true;
        for (const auto& root : roots_table) {
            auto member = roots->find(root.member);
            if (member == roots->end() || !member->is_object()) continue;
            auto children = member->find("children");
            if (children == member->end() || !children->is_array()) continue;
            for (const auto& child : *children)
                if (!node(child, nullptr, root)) return false;
        }
        return true;
    }

private:
    // The reader's nesting limit bounds the depth of this recursion.
    bool node(const json& n, const Folder& path, const Root& root) {
        if (!n.is_object()) return true;
        auto type = n.find("type");
        if (type == n.end() || !type->is_string()) return true;
        const std::string_view name = trimmed_member(n, "name");
        if (*type == "folder") {
            Folder inner = path;
            if (!name.empty() && !(path && path->size() >= max_folder_path_bytes)) {
                // (A path already cut stays the same text below it.)
                std::string text = path ? *path + " / " : std::string();
                text.append(name.substr(0, max_folder_path_bytes + 1));
                inner = std::make_shared<const std::string>(capped_path(std::move(text)));
                folder_bytes_ += inner->size();
                if (folder_bytes_ > max_folder_text_bytes) return false;
            }
            auto children = n.find("children");
            if (children != n.end() && children->is_array())
                for (const auto& child : *children)
                    if (!node(child, inner, root)) return false;
        } else if (*type == "url") {
            const std::string_view url = trimmed_member(n, "url");
            if (is_web_address(url)) visit_(url, name, path, root);
        }
        return true;
    }

    Visit visit_;
    std::size_t folder_bytes_ = 0;
};

// Both files, parsed; kept alive while views into them are in use.
struct Files {
    json docs[2];
    explicit Files(const std::filesystem::path& folder)
        : docs{address::read_json_file(folder / "Bookmarks"), address::read_json_file(folder / "AccountBookmarks")} {}
};

// Walks both files, passing each file's bookmarks whose URL no earlier one had; a
// file over its folder budget passes nothing. `keep` is called for every new URL
// of a file, `commit` after each file with whether it passed whole.
template <class Keep, class Commit>
void walk_files(const Files& files, Keep keep, Commit commit) {
    std::unordered_set<std::string_view> seen;
    for (const json& doc : files.docs) {
        std::unordered_set<std::string_view> local;
        Walk walk([&](std::string_view url, std::string_view name, const Folder& path, const Root& root) {
            if (seen.contains(url) || !local.insert(url).second) return;
            keep(url, name, path, root);
        });
        const bool whole = walk.file(doc);
        commit(whole);
        if (whole) seen.merge(local);
    }
}

}  // namespace

std::vector<ImportedBookmark> read_chromium_bookmarks(const std::filesystem::path& profile_folder) {
    const Files files(profile_folder);
    Folder labels[std::size(roots_table)];
    for (std::size_t i = 0; i < std::size(roots_table); ++i)
        if (roots_table[i].label) labels[i] = std::make_shared<const std::string>(*roots_table[i].label);
    std::vector<ImportedBookmark> out;
    std::size_t file_start = 0;
    walk_files(
        files,
        [&](std::string_view url, std::string_view name, const Folder& path, const Root& root) {
            ImportedBookmark b;
            b.title = std::string(name.empty() ? url : name);
            b.url = std::string(url);
            b.folder = path ? path : labels[&root - roots_table];
            b.show_on_bar = root.show_on_bar;
            out.push_back(std::move(b));
        },
        [&](bool whole) {
            if (!whole) out.resize(file_start);
            file_start = out.size();
        });
    return out;
}

std::size_t count_chromium_bookmarks(const std::filesystem::path& profile_folder) {
    const Files files(profile_folder);
    std::size_t total = 0, in_file = 0;
    walk_files(
        files, [&](std::string_view, std::string_view, const Folder&, const Root&) { ++in_file; },
        [&](bool whole) {
            if (whole) total += in_file;
            in_file = 0;
        });
    return total;
}

}  // namespace tarnix::import
