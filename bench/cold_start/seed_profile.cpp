// Makes a fresh data folder whose only setting is the home page `url`: the first
// start then opens its one tab there, once the shell page has its state.
//
//   cold_start_seed <data folder> <url>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "store/kv.hpp"
#include "store/store.hpp"

using namespace tarnix;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cold_start_seed <data folder> <url>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    auto store = store::open_store(dir / "tarnix.db");
    auto connection = store ? store->connection() : std::unexpected(store.error());
    if (!connection) {
        std::fprintf(stderr, "%s\n", connection.error().display().c_str());
        return 1;
    }
    if (auto put = store::put_kv(**connection, "settings", nlohmann::json{{"homePage", argv[2]}}.dump()); !put) {
        std::fprintf(stderr, "%s\n", put.error().display().c_str());
        return 1;
    }
    return 0;
}
