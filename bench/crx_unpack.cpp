// Verifying and unpacking a 20 MB CRX3 package (signature check, header, every
// entry written, manifest rewritten) against `unzip` of the same archive into a
// fresh folder. One run each; prints both times and the ratio.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "crx/crx_fixtures.hpp"
#include "crx/crx_format.hpp"
#include "crx/unpack.hpp"

namespace fs = std::filesystem;
using namespace tarnix::crx;

int main() {
    // 400 files of 64 KiB: half random bytes, half text, about 20 MB compressed.
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, std::string>> entries{{"manifest.json", R"({"name":"bench","version":"1"})"}};
    for (int i = 0; i < 400; ++i) {
        std::string body(64 << 10, ' ');
        for (std::size_t k = 0; k < body.size() / 2; ++k) body[k] = static_cast<char>(rng());
        for (std::size_t k = body.size() / 2; k < body.size(); ++k) body[k] = "abcdefgh \n"[rng() % 10];
        entries.emplace_back("assets/" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".bin", std::move(body));
    }
    const Bytes zip = test::make_zip(entries);
    const auto key = test::TestKey::rsa();
    const Bytes crx = test::make_crx3(zip, {.signers = {&key}});
    std::printf("package: %.1f MB, %zu entries\n", crx.size() / 1e6, entries.size());

    test::TempDir dir;
    const fs::path zip_path = dir.path() / "pkg.zip";
    std::ofstream(zip_path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());

    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    auto pkg = parse_crx_header(crx);
    if (!pkg) return std::fprintf(stderr, "header: %s\n", pkg.error().c_str()), 1;
    auto done = unpack_crx(*pkg, dir.path() / "ours");
    if (!done) return std::fprintf(stderr, "unpack: %s\n", done.error().c_str()), 1;
    const double ours = std::chrono::duration<double>(clock::now() - t0).count();

    const std::string cmd = "unzip -q -o '" + zip_path.string() + "' -d '" + (dir.path() / "unzip").string() + "'";
    t0 = clock::now();
    if (std::system(cmd.c_str()) != 0) return std::fprintf(stderr, "unzip failed\n"), 1;
    const double theirs = std::chrono::duration<double>(clock::now() - t0).count();

    std::printf("verify+unpack: %.3f s   unzip: %.3f s   ratio: %.2fx (goal <= 1.5x)\n", ours, theirs, ours / theirs);
    return 0;
}
