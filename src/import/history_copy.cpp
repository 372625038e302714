#include "import/history_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "store/sqlite.hpp"
#include "util/ids.hpp"

namespace tarnix::import {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnreadable = "The history could not be read. Close the other browser and try again.";
constexpr const char* kTooLarge = "The history is too large to import.";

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

[[nodiscard]] std::expected<std::vector<ImportedVisit>, ReadFailure> query_visits(const fs::path& db) {
    auto c = store::Connection::open_foreign_copy(db);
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

AppError os_error(int code) { return AppError::io(std::error_code(code, std::system_category())); }

// Copies a regular file, counting its bytes against `left`; a file that is, or
// grows while it is read, beyond what is left fails with kTooLarge.
[[nodiscard]] Result<void> copy_capped(const fs::path& from, const fs::path& to, std::uintmax_t& left) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return std::unexpected(os_error(errno));
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return std::unexpected(os_error(EINVAL));
    }
    if (static_cast<std::uintmax_t>(st.st_size) > left) {
        ::close(in);
        return std::unexpected(AppError::invalid(kTooLarge));
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return std::unexpected(os_error(code));
    }
    Result<void> result;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = std::unexpected(os_error(errno));
            break;
        }
        if (n == 0) break;
        if (static_cast<std::uintmax_t>(n) > left) {
            result = std::unexpected(AppError::invalid(kTooLarge));
            break;
        }
        left -= static_cast<std::uintmax_t>(n);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                result = std::unexpected(os_error(errno));
                break;
            }
            done += w;
        }
        if (!result) break;
    }
    ::close(in);
    if (::close(out) != 0 && result) result = std::unexpected(os_error(errno));
    return result;
}

}  // namespace

fs::path history_db_path(const fs::path& folder) { return folder / "History"; }

std::int64_t chromium_time_to_unix_ms(std::int64_t micros) { return micros / 1000 - 11644473600000; }

Result<fs::path> copy_history_files(const fs::path& profile_folder, std::uintmax_t max_bytes) {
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
    std::uintmax_t left = max_bytes;
    for (const char* name : {"History", "History-journal", "History-wal"}) {
        const fs::path from = profile_folder / name;
        if (std::string_view(name) != "History" && !is_file(from)) continue;
        if (auto r = copy_capped(from, folder / name, left); !r) {
            remove_folder(folder);
            return std::unexpected(r.error());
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
    if (!folder) {
        const bool too_large = folder.error() == AppError::invalid(kTooLarge);
        return std::unexpected(too_large ? folder.error() : AppError::invalid(kUnreadable));
    }
    auto visits = read_history_db(history_db_path(*folder));
    remove_folder(*folder);
    return visits;
}

}  // namespace tarnix::import
