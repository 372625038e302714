/*
 * Turns an AppError into text, choosing the wording by `kind_` and reading the matching
 * alternative of `payload_`. The constructors set the two together, which `std::get` relies on: a
 * mismatched pair would throw `std::bad_variant_access`. Equality compares `display()` too, so
 * wording changes here also affect which errors compare equal.
 */
#include "util/app_error.hpp"

#include "util/utf8.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarnix {

std::string JsonError::display() const {
    if (line && column) return fmt::format("{} at line {} column {}", message, *line, *column);
    return message;
}

const std::string& AppError::text() const {
    // Static, so the returned reference stays valid when the payload is not a string.
    static const std::string empty;
    const auto* s = std::get_if<std::string>(&payload_);
    return s ? *s : empty;
}

std::optional<std::string> AppError::cause() const {
    switch (kind_) {
    case ErrorKind::Db: return std::get<DbError>(payload_).message;
    case ErrorKind::Migrate: return std::get<MigrateError>(payload_).message;
    case ErrorKind::Io: return std::get<IoError>(payload_).display();
    case ErrorKind::Framework: return std::get<FrameworkError>(payload_).message;
    case ErrorKind::Json: return std::get<JsonError>(payload_).display();
    // A new wrapping kind without its own case would land here and report no cause.
    default: return std::nullopt;
    }
}

std::string AppError::display() const {
    switch (kind_) {
    case ErrorKind::Db: return fmt::format("database error: {}", std::get<DbError>(payload_).message);
    case ErrorKind::Migrate:
        return fmt::format("database migration failed: {}", std::get<MigrateError>(payload_).message);
    case ErrorKind::Io: return std::get<IoError>(payload_).display();
    case ErrorKind::Framework: return std::get<FrameworkError>(payload_).message;
    case ErrorKind::Json: return std::get<JsonError>(payload_).display();
    case ErrorKind::NotFound: return fmt::format("{} not found", text());
    // `text()` is just the noun here: "page" reads "page not found".
    case ErrorKind::Unsupported: return fmt::format("\"{}\" is not available in this version yet", cut_for_message(text()));
    case ErrorKind::Invalid:
    case ErrorKind::Webview:
    case ErrorKind::Secret:
    case ErrorKind::Network: return text();
    }
    return text();
}

void to_json(nlohmann::json& j, const AppError& e) { j = e.display(); }

}  // namespace tarnix
