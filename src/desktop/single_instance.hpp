#pragma once
// One running browser per user: a lock file and a UNIX socket in the data
// directory. The first process holds the lock and listens; a later launch finds
// the lock taken, hands its argument list and working directory over through the
// socket and is to end with exit code 0 before it builds anything else.
//
// A crashed first instance leaves no lock behind (the kernel drops it with the
// process) and its socket file is replaced by the next first instance.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "util/app_error.hpp"

namespace tarnix::desktop {

struct HandOver {
    std::vector<std::string> args;
    std::string working_dir;
    friend bool operator==(const HandOver&, const HandOver&) = default;
};

// Called on the service's own thread, once per later launch; it must not block.
using SecondInstanceHandler = std::function<void(HandOver)>;

class SingleInstance {
public:
    ~SingleInstance();  // stops listening, removes the socket, releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Whether later launches can reach this one (the socket could be set up).
    bool listening() const { return listen_fd_ >= 0; }

private:
    friend struct SingleInstanceAccess;
    SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket, SecondInstanceHandler handler);
    void serve();

    int lock_fd_;
    int listen_fd_;
    int wake_fd_[2] = {-1, -1};
    std::filesystem::path socket_;
    SecondInstanceHandler handler_;
    std::thread thread_;
};

// This process is a later launch and has handed over (or tried to: a first
// instance that does not answer is not waited for); it is to exit with code 0.
struct HandedOver {};
using InstanceRole = std::variant<std::unique_ptr<SingleInstance>, HandedOver>;

// Creates `dir` when missing and takes the role. Io errors: the directory or
// the lock file cannot be made. A first instance whose socket cannot be set up
// still holds the lock (it logs a WARN and hears no later launch).
[[nodiscard]] Result<InstanceRole> start_single_instance(const std::filesystem::path& dir, const HandOver& mine,
                                                         SecondInstanceHandler on_second);

}  // namespace tarnix::desktop
