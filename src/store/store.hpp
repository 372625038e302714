#pragma once
// The handle on "tarnix.db": a shared pool of connections. Copies share the pool.
//
// Operations block on SQLite; callers on the asynchronous runtime run them where
// blocking is allowed (worker or blocking threads).

#include <filesystem>
#include <memory>

#include "store/pool.hpp"

namespace tarnix::store {

class Store {
public:
    // One connection for a statement or a whole transaction.
    Result<Lease> connection() const { return pool_->acquire(); }
    const std::shared_ptr<Pool>& pool() const { return pool_; }

private:
    friend Result<Store> open_store(const std::filesystem::path&, const PoolOptions&);
    explicit Store(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
    std::shared_ptr<Pool> pool_;
};

// Opens (creating when missing) the database and brings its schema up to date.
// Db: the file cannot be opened or is no database. Migrate: a migration failed
// or the database records one that this program does not have or has changed.
Result<Store> open_store(const std::filesystem::path& path, const PoolOptions& options = {});

}  // namespace tarnix::store
