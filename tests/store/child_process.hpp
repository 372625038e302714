#pragma once
// Runs this test program again as a child process that executes one disabled
// test (the child's body), reading what it writes to standard output.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tarnix::testing {

class ChildProcess {
public:
    // `test` is the child's full test name ("Suite.DISABLED_Name"); `env` entries are "NAME=value".
    ChildProcess(const std::string& test, const std::vector<std::string>& env) {
        const char* helper = std::getenv("TARNIX_TEST_HELPER");
        std::string program = helper ? helper : "/proc/self/exe";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::string filter = "--gtest_filter=" + test;
        std::vector<std::string> args{program, filter, "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~ChildProcess() {
        kill_now();
        if (out_ >= 0) close(out_);
    }

    bool started() const { return pid_ > 0; }

    // Reads what arrives within `wait`, appending to the output so far.
    const std::string& read_for(std::chrono::milliseconds wait) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            auto n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return output_;
    }
    // Reads until the child's test framework reports its outcome (or `limit` passes).
    const std::string& read_to_outcome(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto& out = read_for(std::chrono::milliseconds(50));
            for (const char* mark : {"[  PASSED  ]", "[  FAILED  ]", "[  SKIPPED ]"})
                if (out.find(mark) != std::string::npos) return out;
        }
        return output_;
    }
    // Whatever is still in the pipe after the child is gone.
    const std::string& drain() {
        char buf[4096];
        for (;;) {
            auto n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return output_;
    }

    // The child's exit code once it has ended within `wait`; none when it is still
    // running or was killed by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds wait) {
        if (pid_ <= 0) return std::nullopt;
        auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            int status = 0;
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            usleep(10000);
        }
    }

    void kill_now() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace tarnix::testing
