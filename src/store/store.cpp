#include "store/store.hpp"

#include "store/migrations.hpp"

namespace tarnix::store {

Result<Store> open_store(const std::filesystem::path& path, const PoolOptions& options) {
    auto pool = Pool::create(path, options);
    auto lease = pool->acquire();
    if (!lease) return std::unexpected(lease.error());
    if (auto r = run_migrations(**lease, embedded_migrations()); !r) return std::unexpected(r.error());
    return Store(std::move(pool));
}

}  // namespace tarnix::store
