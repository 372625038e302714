/*
 * Tests that one process per data directory acts as the first instance and that later launches
 * hand it their arguments and working directory. Tests that start an instance use a temporary
 * directory each, so their instances meet only each other. Some launches are real child processes:
 * launch() runs SingleInstanceChild.DISABLED_Launch in a child and passes the directory in an
 * environment variable. The first instance reports what it receives through a handler into Heard,
 * whose wait_for lets a test wait for a delivery. The last tests check the default data directory
 * and how the main window comes forward.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../store/child_process.hpp"
#include "../store/temp_dir.hpp"
#include "app/shell/second_instance.hpp"
#include "config/data_dir.hpp"
#include "desktop/single_instance.hpp"
#include "headless/headless.hpp"

using namespace tarnix;
using namespace tarnix::desktop;
using namespace std::chrono_literals;

namespace {

const HandOver child_launch{{"tarnix-browser", "https://a.example/"}, "/tmp"};

// What a first instance heard from later launches.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HandOver> launches;

    // The handler keeps a pointer to this object, so a Heard must outlive the service that was
    // given it; the tests declare it before the service, which keeps that order. The mutex lets
    // the handler run on another thread than the one that waits.
    SecondInstanceHandler handler() {
        return [this](HandOver h) {
            std::lock_guard lock(mutex);
            launches.push_back(std::move(h));
            changed.notify_all();
        };
    }
    // count is the total since this object was made, not the number of new launches, so a delivery
    // that came before the call counts too. False means that ten seconds went by without reaching
    // it.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return launches.size() >= count; });
    }
};

tarnix::testing::ChildProcess launch(const tarnix::testing::TempDir& dir) {
    return tarnix::testing::ChildProcess("SingleInstanceChild.DISABLED_Launch", {"TARNIX_TEST_INSTANCE_DIR=" + dir.path().string()});
}

// Reads the child's output until it holds `text`, within ten seconds.
bool says(tarnix::testing::ChildProcess& child, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (child.read_for(50ms).find(text) == std::string::npos)
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

std::unique_ptr<SingleInstance> first(const tarnix::testing::TempDir& dir, Heard& heard) {
    auto role = start_single_instance(dir.path(), {{"first"}, "/"}, heard.handler());
    // EXPECT and not ASSERT, as the function returns a value. The caller gets null both on an
    // error and when another instance already holds the directory, so it must check the pointer
    // before use.
    EXPECT_TRUE(role) << role.error().display();
    if (!role || !std::holds_alternative<std::unique_ptr<SingleInstance>>(*role)) return nullptr;
    return std::move(std::get<std::unique_ptr<SingleInstance>>(*role));
}

}  // namespace

// The body of a launch in a child process: a later one hands over and exits 0, as
// the program does before it builds anything; a first one says so and stays.
TEST(SingleInstanceChild, DISABLED_Launch) {
    const char* dir = std::getenv("TARNIX_TEST_INSTANCE_DIR");
    ASSERT_TRUE(dir);
    Heard heard;
    auto role = start_single_instance(dir, child_launch, heard.handler());
    ASSERT_TRUE(role);
    if (std::holds_alternative<HandedOver>(*role)) {
        // std::endl flushes, which is needed here: _Exit ends the process without flushing
        // streams, running destructors or letting GoogleTest finish.
        std::cout << "handed-over" << std::endl;
        std::_Exit(0);
    }
    std::cout << "first" << std::endl;
    ASSERT_TRUE(heard.wait_for(1));
    std::cout << "heard " << heard.launches.at(0).args.at(0) << std::endl;
    // Stays the first instance until the test ends it.
    std::this_thread::sleep_for(60s);
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsOverAndEndsWithZero) {
    tarnix::testing::TempDir dir;
    Heard heard;
    auto service = first(dir, heard);
    ASSERT_TRUE(service && service->listening());
    // The second round shows that the service still listens after it has served one launch.
    for (int i = 1; i <= 2; ++i) {
        auto child = launch(dir);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait_exit(10s), 0);
        EXPECT_NE(child.drain().find("handed-over"), std::string::npos);
        ASSERT_TRUE(heard.wait_for(i));
        EXPECT_EQ(heard.launches.back(), child_launch);
    }
}

TEST(SingleInstance, ACrashedFirstInstanceDoesNotBlockTheNext) {
    tarnix::testing::TempDir dir;
    auto crashed = launch(dir);
    ASSERT_TRUE(says(crashed, "first"));
    {
        // While it runs, this process is the later launch and reaches it.
        Heard unused;
        auto role = start_single_instance(dir.path(), {{"me"}, "/"}, unused.handler());
        ASSERT_TRUE(role);
        EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
        EXPECT_TRUE(says(crashed, "heard me"));
    }
    crashed.kill_now();
    // A killed process cleans up nothing, so both files are still there. The next start must
    // become the first instance in spite of them.
    ASSERT_TRUE(std::filesystem::exists(dir / "instance.lock"));
    ASSERT_TRUE(std::filesystem::exists(dir / "instance.sock"));

    Heard heard;
    auto service = first(dir, heard);
    ASSERT_TRUE(service && service->listening());
    auto later = launch(dir);
    EXPECT_EQ(later.wait_exit(10s), 0);
    ASSERT_TRUE(heard.wait_for(1));
    EXPECT_EQ(heard.launches.at(0), child_launch);

    // In contrast to the kill above, an orderly end takes the socket away.
    service.reset();
    EXPECT_FALSE(std::filesystem::exists(dir / "instance.sock"));
}

TEST(SingleInstance, AnUnreadableMessageIsDroppedAndTheServiceGoesOn) {
    tarnix::testing::TempDir dir;
    Heard heard;
    auto service = first(dir, heard);
    ASSERT_TRUE(service);
    // The three are: no JSON at all, JSON whose args are not strings, and an args list that is
    // empty.
    for (const char* junk : {"not json", R"({"args":[1],"cwd":"/"})", R"({"args":[]})"}) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_GT(::write(fd, junk, std::strlen(junk)), 0);
        ::shutdown(fd, SHUT_WR);
        // The read returns once the service has closed the connection, so each bad message is
        // dealt with before the next one is sent and before the real launch starts.
        char c;
        (void)::read(fd, &c, 1);  // the service closes once it has read it
        ::close(fd);
    }
    auto later = launch(dir);
    EXPECT_EQ(later.wait_exit(10s), 0);
    ASSERT_TRUE(heard.wait_for(1));
    EXPECT_EQ(heard.launches.size(), 1u) << "only the real hand-over reaches the handler";
}

// Another process of the user that connects and says nothing must not keep a real
// later launch from reaching the first one.
TEST(SingleInstance, IdleConnectionsDoNotHoldBackALaterLaunch) {
    tarnix::testing::TempDir dir;
    Heard heard;
    auto service = first(dir, heard);
    ASSERT_TRUE(service && service->listening());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        // SOCK_NONBLOCK makes connect fail at once when the listen queue is full, where a blocking
        // socket would wait.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            idle.push_back(fd);
        } else {
            ::close(fd);  // the queue is full
        }
    }
    ASSERT_FALSE(idle.empty());
    auto later = launch(dir);
    EXPECT_EQ(later.wait_exit(10s), 0);
    // Served one after another, each idle one would be waited for in turn first.
    EXPECT_TRUE(heard.wait_for(1));
    for (int fd : idle) ::close(fd);
}

TEST(SingleInstance, ADataDirectoryThatCannotBeMadeIsAnError) {
    tarnix::testing::TempDir dir;
    { std::ofstream(dir / "file") << "x"; }
    Heard heard;
    // A regular file stands where a parent directory is needed, so sub cannot be created.
    auto role = start_single_instance(dir / "file" / "sub", {}, heard.handler());
    ASSERT_FALSE(role);
    EXPECT_EQ(role.error().kind(), ErrorKind::Io);
}

TEST(SingleInstance, TheDefaultDataDirectoryFollowsXdg) {
    EXPECT_EQ(config::default_data_dir("/x/data", "/home/u").value(), "/x/data/com.tarnix.browser");
    // The XDG rules take only absolute paths, so a relative value counts as not set and the path
    // under the home directory is used. With neither value there is nothing to build on.
    EXPECT_EQ(config::default_data_dir("relative", "/home/u").value(), "/home/u/.local/share/com.tarnix.browser");
    EXPECT_EQ(config::default_data_dir(nullptr, "/home/u").value(), "/home/u/.local/share/com.tarnix.browser");
    EXPECT_FALSE(config::default_data_dir(nullptr, nullptr));
}

TEST(SingleInstance, ALaterLaunchBringsTheMainWindowForward) {
    auto engine = platform::headless::HeadlessPlatform::create();
    ASSERT_TRUE(engine->window_thread().post([&] { (void)engine->window("main")->minimize(); }));
    app::on_second_instance(engine, child_launch);
    engine->sync();
    EXPECT_FALSE(engine->window_flags("main").minimized);
    EXPECT_EQ(engine->count("main", "present"), 1u);

    // Still starting up: nothing to bring forward, nothing happens.
    auto starting = platform::headless::HeadlessPlatform::create(platform::headless::HeadlessPlatform::MainWindow::Absent);
    app::on_second_instance(starting, child_launch);
    starting->sync();
    EXPECT_TRUE(starting->calls().empty());
}
