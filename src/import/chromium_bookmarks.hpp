#pragma once
// Bookmarks of a Chromium-family profile, as its "Bookmarks" and
// "AccountBookmarks" files hold them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::import {

struct ImportedBookmark {
    std::string title;  // trimmed name, or the URL when the name is empty
    std::string url;    // trimmed; always http:// or https://
    std::optional<std::string> folder;
    bool show_on_bar = false;

    bool operator==(const ImportedBookmark&) const = default;
};

// The web bookmarks of the bar, "Other bookmarks" and "Mobile bookmarks" of both
// files, first occurrence of each URL kept. A missing, unreadable or malformed file
// (one nested beyond the JSON reader's limit included) contributes nothing.
std::vector<ImportedBookmark> read_chromium_bookmarks(const std::filesystem::path& profile_folder);

}  // namespace tarnix::import
