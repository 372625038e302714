/*
 * Ties a scratch folder to the lifetime of a `TempDir` object, and adds two helpers that read and
 * write whole files in binary mode, so bytes pass unchanged.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its contents.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tarnix::testing {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tarnix-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace tarnix::testing
