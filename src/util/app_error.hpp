#pragma once
// The one error type of the program's own operations.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace tarnix {

enum class ErrorKind {
    Db,
    Migrate,
    Io,
    Framework,
    NotFound,
    Invalid,
    Webview,
    Secret,
    Network,
    Json,
    Unsupported,
};

// Errors of the libraries and the framework, wrapped unchanged.
struct DbError {
    int code = 0;  // SQLite's extended result code, 0 when the access layer itself failed
    std::string message;
};
struct MigrateError {
    std::string message;
};
struct FrameworkError {
    std::string message;
};
struct JsonError {
    std::string message;
    // Set when the error has a position in the input text (1-based).
    std::optional<std::size_t> line;
    std::optional<std::size_t> column;

    std::string display() const;
};
struct IoError {
    std::error_code code;

    std::string display() const { return code.message(); }
};

class AppError {
public:
    // Wrapping kinds: made straight from the error they wrap.
    AppError(DbError e) : kind_(ErrorKind::Db), payload_(std::move(e)) {}
    AppError(MigrateError e) : kind_(ErrorKind::Migrate), payload_(std::move(e)) {}
    AppError(IoError e) : kind_(ErrorKind::Io), payload_(std::move(e)) {}
    AppError(std::error_code e) : AppError(IoError{e}) {}
    AppError(FrameworkError e) : kind_(ErrorKind::Framework), payload_(std::move(e)) {}
    AppError(JsonError e) : kind_(ErrorKind::Json), payload_(std::move(e)) {}

    // Text kinds.
    static AppError not_found(const char* noun) { return AppError(ErrorKind::NotFound, noun); }
    static AppError invalid(std::string text) { return AppError(ErrorKind::Invalid, std::move(text)); }
    static AppError webview(std::string text) { return AppError(ErrorKind::Webview, std::move(text)); }
    static AppError secret(std::string text) { return AppError(ErrorKind::Secret, std::move(text)); }
    static AppError network(std::string text) { return AppError(ErrorKind::Network, std::move(text)); }
    static AppError unsupported(std::string name) { return AppError(ErrorKind::Unsupported, std::move(name)); }
    static AppError io(std::error_code code) { return IoError{code}; }
    static AppError db(std::string message, int code = 0) { return DbError{code, std::move(message)}; }
    static AppError json(std::string message) { return JsonError{std::move(message), {}, {}}; }

    ErrorKind kind() const { return kind_; }
    // The text the page sees and log lines quote.
    std::string display() const;
    // The wrapped error's text for the five wrapping kinds; none for the text kinds.
    std::optional<std::string> cause() const;
    // The payload text of a text kind (the noun for NotFound), empty for wrapping kinds.
    const std::string& text() const;

    template <class T>
    const T* wrapped() const { return std::get_if<T>(&payload_); }

    bool operator==(const AppError& other) const { return kind_ == other.kind_ && display() == other.display(); }

private:
    AppError(ErrorKind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

    ErrorKind kind_;
    std::variant<std::string, DbError, MigrateError, IoError, FrameworkError, JsonError> payload_;
};

// An AppError as JSON is one string: its display text.
void to_json(nlohmann::json& j, const AppError& e);

template <class T>
using Result = std::expected<T, AppError>;

}  // namespace tarnix
