#include "import/history_copy.hpp"

#include <system_error>

#include "store/sqlite.hpp"
#include "util/ids.hpp"

namespace tarnix::import {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnreadable = "The history could not be read. Close the other browser and try again.";

constexpr const char* kHistoryQuery =
    "SELECT url, title, last_visit_time FROM urls WHERE hidden = 0 AND last_visit_time > 0 AND "
    "(url LIKE 'http://%' OR url LIKE 'https://%') ORDER BY last_visit_time DESC LIMIT ?";

// The hyphenated 8-4-4-4-12 form.
std::string hyphenated_uuid() {
    std::string hex = ids::uuid_v4_hex();
    for (std::size_t at : {8u, 13u, 18u, 23u}) hex.insert(at, 1, '-');
    return hex;
}

void remove_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Row-shape failures stay Db errors; any other failure of reading means the copy is unusable.
struct ReadFailure {
    AppError error;
    bool row_shape = false;
};

std::expected<std::vector<ImportedVisit>, ReadFailure> query_visits(const fs::path& db) {
    auto c = store::Connection::open_foreign(db);
    if (!c) return std::unexpected(ReadFailure{c.error()});
    auto s = (*c)->prepare_uncached(kHistoryQuery);
    if (!s) return std::unexpected(ReadFailure{s.error()});
    if (auto r = s->bind(1, max_imported_visits); !r) return std::unexpected(ReadFailure{r.error()});
    std::vector<ImportedVisit> visits;
    for (;;) {
        auto row = s->step();
        if (!row) return std::unexpected(ReadFailure{row.error()});
        if (!*row) break;
        auto url = s->text_at(0);
        if (!url) return std::unexpected(ReadFailure{url.error(), true});
        auto title = s->optional_text_at(1);
        if (!title) return std::unexpected(ReadFailure{title.error(), true});
        auto time = s->integer_at(2);
        if (!time) return std::unexpected(ReadFailure{time.error(), true});
        visits.push_back({std::move(*url), title->value_or(""), chromium_time_to_unix_ms(*time)});
    }
    return visits;
}

}  // namespace

fs::path history_db_path(const fs::path& folder) { return folder / "History"; }

std::int64_t chromium_time_to_unix_ms(std::int64_t micros) { return micros / 1000 - 11644473600000; }

Result<fs::path> copy_history_files(const fs::path& profile_folder) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(AppError::io(ec));
    const fs::path folder = temp / ("tarnix-import-" + hyphenated_uuid());
    if (!fs::create_directory(folder, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        return std::unexpected(AppError::io(ec));
    }
    // Only the owner may read the copy of someone's history.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (const char* name : {"History", "History-journal", "History-wal"}) {
        const fs::path from = profile_folder / name;
        if (std::string_view(name) != "History" && !is_file(from)) continue;
        fs::copy_file(from, folder / name, fs::copy_options::none, ec);
        if (ec) {
            remove_folder(folder);
            return std::unexpected(AppError::io(ec));
        }
    }
    return folder;
}

Result<std::vector<ImportedVisit>> read_history_db(const fs::path& db) {
    auto visits = query_visits(db);
    if (visits) return std::move(*visits);
    if (visits.error().row_shape) return std::unexpected(visits.error().error);
    return std::unexpected(AppError::invalid(kUnreadable));
}

Result<std::vector<ImportedVisit>> read_profile_history(const fs::path& profile_folder) {
    auto folder = copy_history_files(profile_folder);
    if (!folder) return std::unexpected(AppError::invalid(kUnreadable));
    auto visits = read_history_db(history_db_path(*folder));
    remove_folder(*folder);
    return visits;
}

}  // namespace tarnix::import
