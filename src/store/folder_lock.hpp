#pragma once
// The exclusive hold of one process on its data folder: a lock file beside the
// database, locked for as long as the object lives. Two processes saving whole
// snapshots into one database would erase each other's changes.

#include <filesystem>
#include <memory>

#include "util/app_error.hpp"

namespace tarnix::store {

class FolderLock {
public:
    // Takes the lock on "{database}.lock" without waiting. Db: held by another
    // process (or another store in this one), or the folder cannot be written.
    [[nodiscard]] static Result<std::shared_ptr<FolderLock>> take(const std::filesystem::path& database);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace tarnix::store
