#pragma once
// The handle on "tarnix.db": a shared pool of connections. Copies share the pool.
//
// Operations block on SQLite; callers on the asynchronous runtime run them where
// blocking is allowed (worker or blocking threads).

#include <filesystem>
#include <memory>

#include "store/folder_lock.hpp"
#include "store/pool.hpp"

namespace tarnix::store {

class Store {
public:
    // One connection for a statement or a whole transaction.
    [[nodiscard]] Result<Lease> connection() const { return pool_->acquire(); }
    const std::shared_ptr<Pool>& pool() const { return pool_; }

private:
    friend Result<Store> open_store(const std::filesystem::path&, const PoolOptions&);
    Store(std::shared_ptr<Pool> pool, std::shared_ptr<FolderLock> lock)
        : pool_(std::move(pool)), lock_(std::move(lock)) {}
    std::shared_ptr<Pool> pool_;
    std::shared_ptr<FolderLock> lock_;  // held while any copy lives
};

// Takes the data folder's lock, opens (creating when missing) the database and
// brings its schema up to date. Db: the folder is in use by another process or
// cannot be written, the file cannot be opened, is read-only, is no database,
// is empty (0 bytes) or is another program's database (nothing is written into
// it). Migrate: a migration failed or the database records one that this program
// does not have or has changed.
[[nodiscard]] Result<Store> open_store(const std::filesystem::path& path, const PoolOptions& options = {});

}  // namespace tarnix::store
