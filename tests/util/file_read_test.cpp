/*
 * Exercises read_file on real files in a temporary folder: ordinary and empty files, a symlink,
 * and things that are not regular files. It also checks the size cap at its boundary, and the
 * close-on-exec flag while a read is in progress.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "util/child_sockets.hpp"
#include "util/file_read.hpp"

namespace tarnix::util {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/tarnix-read-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Folder() {
        // With an error code remove_all reports a failed removal without a filesystem_error, which
        // must not leave a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(ReadFile, ReadsARegularFileWithinItsCapAndRefusesTheRest) {
    Folder f;
    // The explicit length 2 keeps the NUL byte, which would otherwise end the literal. The total
    // is 40002 bytes, so a cap of size minus one gives the 40001 in the message below.
    const std::string bytes = std::string(40000, 'a') + std::string("\0z", 2);
    std::ofstream(f.path / "data", std::ios::binary) << bytes;
    std::ofstream(f.path / "empty");
    fs::create_symlink(f.path / "data", f.path / "link");
    fs::create_directory(f.path / "folder");
    ASSERT_EQ(::mkfifo((f.path / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(read_file(f.path / "data"), bytes);
    // The cap is inclusive: a file of exactly that size is still read.
    EXPECT_EQ(read_file(f.path / "data", bytes.size()), bytes);
    EXPECT_EQ(read_file(f.path / "link"), bytes);
    EXPECT_EQ(read_file(f.path / "empty", 0), "");
    auto missing = read_file(f.path / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), AppError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
    // A FIFO must not hold the reader until someone writes.
    struct Case {
        const char* name;
        std::size_t cap;
        const char* error;
    } cases[] = {
        {"data", bytes.size() - 1, "larger than 40001 bytes"},
        {"fifo", kNoReadCap, "not a regular file"},
        {"folder", kNoReadCap, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_file(f.path / c.name, c.cap);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::Invalid);
        EXPECT_EQ(r.error().text(), c.error);
    }
}

// Files of /proc tell no size: the read itself holds the cap.
TEST(ReadFile, HoldsTheCapOnAFileThatTellsNoSize) {
    auto r = read_file("/proc/self/status", 16);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "larger than 16 bytes");
}

TEST(ReadFile, TheFileIsCloseOnExecWhileItIsRead) {
    Folder f;
    // 32 MiB makes a single read last long enough for the polling thread to find the descriptor
    // open.
    std::ofstream(f.path / "big", std::ios::binary) << std::string(32 << 20, 'b');
    auto close_on_exec = tarnix::test::read_is_close_on_exec(f.path / "big", [&] { (void)read_file(f.path / "big"); });
    // An empty optional means the file was not caught open within the helper's time limit, which
    // says nothing about the flag.
    ASSERT_TRUE(close_on_exec.has_value()) << "the read was never seen";
    EXPECT_TRUE(*close_on_exec);
}

}  // namespace
}  // namespace tarnix::util
