#pragma once
// Bookmarks of a Chromium-family profile, as its "Bookmarks" and
// "AccountBookmarks" files hold them.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::import {

// A folder path longer than this is cut (at a character boundary) before it is
// kept: it is stored with every bookmark of the folder.
inline constexpr std::size_t max_folder_path_bytes = 1024;
// The folder paths one file may make the reader build, all together. A file
// beyond it is refused like a malformed one; real trees stay far below.
inline constexpr std::size_t max_folder_text_bytes = 8u * 1024u * 1024u;

struct ImportedBookmark {
    std::string title;  // trimmed name, or the URL when the name is empty
    std::string url;    // trimmed; always http:// or https://
    // One copy per folder, shared by its bookmarks; null when there is none.
    std::shared_ptr<const std::string> folder;
    bool show_on_bar = false;

    std::optional<std::string_view> folder_path() const {
        if (!folder) return std::nullopt;
        return *folder;
    }
    bool operator==(const ImportedBookmark& o) const {
        return title == o.title && url == o.url && folder_path() == o.folder_path() && show_on_bar == o.show_on_bar;
    }
};

// The web bookmarks of the bar, "Other bookmarks" and "Mobile bookmarks" of both
// files, first occurrence of each URL kept. A missing, unreadable or malformed file
// (one nested beyond the JSON reader's limit, or one whose folder paths exceed
// `max_folder_text_bytes`, included) contributes nothing.
std::vector<ImportedBookmark> read_chromium_bookmarks(const std::filesystem::path& profile_folder);

// How many bookmarks `read_chromium_bookmarks` gives, without building them.
std::size_t count_chromium_bookmarks(const std::filesystem::path& profile_folder);

}  // namespace tarnix::import
