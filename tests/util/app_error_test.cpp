/*
 * Checks how an AppError reads from outside: its kind, its display text, its optional cause and
 * its JSON form. Errors built from a factory and errors converted from a wrapped type go through
 * the same table. Two further tests cover the conversion from a std::error_code and the travel of
 * an error through Result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "util/app_error.hpp"

using tarnix::AppError;
using tarnix::ErrorKind;

TEST(AppError, DisplayTextsOfEachKind) {
    struct Row {
        AppError error;
        ErrorKind kind;
        std::string display;
        bool has_cause;
    };
    // The last column follows the way a row is built: text handed to a factory leaves no cause,
    // while a wrapped error struct gives one. A JsonError without line and column drops the "at
    // line" suffix.
    const Row rows[] = {
        {AppError::not_found("Tab"), ErrorKind::NotFound, "Tab not found", false},
        {AppError::unsupported("openFoo"), ErrorKind::Unsupported, "\"openFoo\" is not available in this version yet",
         false},
        {AppError::invalid("Give the workspace a name."), ErrorKind::Invalid, "Give the workspace a name.", false},
        {AppError::webview("the tab was closed"), ErrorKind::Webview, "the tab was closed", false},
        {AppError::secret("could not unprotect"), ErrorKind::Secret, "could not unprotect", false},
        {AppError::network("timed out"), ErrorKind::Network, "timed out", false},
        {tarnix::DbError{1, "no such table: x"}, ErrorKind::Db, "database error: no such table: x", true},
        {tarnix::MigrateError{"checksum differs"}, ErrorKind::Migrate, "database migration failed: checksum differs",
         true},
        {tarnix::FrameworkError{"window gone"}, ErrorKind::Framework, "window gone", true},
        {tarnix::JsonError{"trailing characters", 1, 7}, ErrorKind::Json, "trailing characters at line 1 column 7",
         true},
        {tarnix::JsonError{"missing field `x`", {}, {}}, ErrorKind::Json, "missing field `x`", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(row.error.display(), row.display);
        EXPECT_EQ(row.error.cause().has_value(), row.has_cause);
        // An error serializes as a bare JSON string of its display text, with no object around it.
        EXPECT_EQ(nlohmann::json(row.error), nlohmann::json(row.display));
    }
}

TEST(AppError, IoErrorCarriesTheSystemMessageAsCause) {
    std::error_code ec;
    (void)std::filesystem::file_size("/definitely/not/here", ec);
    ASSERT_TRUE(ec);
    // The plain error code converts implicitly, and the checks below find it again as an IoError
    // with its code unchanged.
    AppError e = ec;
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_EQ(e.display(), ec.message());
    EXPECT_EQ(e.cause(), ec.message());
    ASSERT_NE(e.wrapped<tarnix::IoError>(), nullptr);
    EXPECT_EQ(e.wrapped<tarnix::IoError>()->code, ec);
}

TEST(AppError, ResultCarriesEitherSide) {
    auto fails = []() -> tarnix::Result<int> { return std::unexpected(AppError::not_found("Workspace")); };
    auto works = []() -> tarnix::Result<int> { return 4; };
    EXPECT_EQ(fails().error().display(), "Workspace not found");
    EXPECT_EQ(works().value(), 4);
}
