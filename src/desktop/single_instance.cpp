/*
 * Lets one process per data directory take the first role and passes later launches to it.
 * start_single_instance tries the lock: the winner listens on a UNIX socket and serves it on its
 * own thread, while a loser connects, sends its arguments and working directory as JSON and waits
 * for the socket to close. The end of the stream marks the end of a message, so there is no length
 * header. The lock decides the role; the socket only carries messages and may be absent.
 */
#include "desktop/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/private_folder.hpp"
#include "util/log.hpp"

namespace tarnix::desktop {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kPeerWait = 2000ms;  // for a message or an answer from the other side

// Reads errno when called, so nothing that may change errno can come between the failed call and
// this one.
AppError errno_error() { return AppError::io(std::error_code(errno, std::system_category())); }

std::optional<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path needs room for its NUL: with the 108 bytes Linux gives sun_path, 107 characters fit
    // and 108 do not.
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Waits for `fd` to be readable; false on time-out or error.
bool wait_readable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, static_cast<int>(limit.count()));
    while (n < 0 && errno == EINTR);
    return n > 0;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE could end the
        // process. A send may take only part of the data, hence the loop.
        auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The whole message up to the peer's end of writing; none when it is too long or slow.
std::optional<std::string> read_message(int fd) {
    std::string text;
    // One deadline for the whole message, so a peer that sends a byte now and then cannot stretch
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, left)) return std::nullopt;
        char buffer[4096];
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxMessage) return std::nullopt;
    }
}

std::optional<HandOver> parse_hand_over(const std::string& text) {
    // With exceptions off, bad JSON gives a discarded value, which fails is_object() like any
    // other wrong shape. A single argument that is not a string rejects the whole message.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("args") || !json["args"].is_array() || !json.contains("cwd") ||
        !json["cwd"].is_string())
        return std::nullopt;
    HandOver hand_over;
    for (const auto& arg : json["args"]) {
        if (!arg.is_string()) return std::nullopt;
        hand_over.args.push_back(arg.get<std::string>());
    }
    hand_over.working_dir = json["cwd"].get<std::string>();
    return hand_over;
}

// Only processes of the same user may hand over.
bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel records these credentials when the peer connects; they are not taken from the
    // message.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Call only while holding the instance lock: it deletes whatever socket file is there, which would
// cut off a running first instance. Returns -1 with errno set for the caller's log.
int listen_on(const fs::path& path) {
    auto address = socket_address(path);
    if (!address) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A socket file left by a first instance that crashed.
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The mode is set before listen(), as no connection can succeed until then.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        // close() may overwrite errno, which the caller reports.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void hand_over_to_first(const fs::path& path, const HandOver& mine) {
    auto address = socket_address(path);
    if (!address) return;
    nlohmann::json message = {{"args", mine.args}, {"cwd", mine.working_dir}};
    // Arguments and paths can hold bytes that are not UTF-8. `replace` substitutes them, where the
    // default handler would throw.
    const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The first instance may hold the lock a moment before it listens.
    auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            // Closing the write side is what completes the message: serve() parses only at end of
            // stream. The reading side stays open to notice when the first instance closes.
            if (write_all(fd, text)) {
                ::shutdown(fd, SHUT_WR);
                // The first instance closes once it has read everything.
                (void)read_message(fd);
            }
            ::close(fd);
            return;
        }
        ::close(fd);
        // A missing socket file or a refused connection can mean that the first instance is still
        // starting, so those two are retried every 50 ms for about two seconds. Any other error
        // ends the attempt at once.
        if ((errno != ENOENT && errno != ECONNREFUSED) || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace

// Friend of SingleInstance, because std::make_unique cannot reach the private constructor.
struct SingleInstanceAccess {
    static std::unique_ptr<SingleInstance> make(int lock_fd, int listen_fd, fs::path socket,
                                                SecondInstanceHandler handler) {
        return std::unique_ptr<SingleInstance>(
            new SingleInstance(lock_fd, listen_fd, std::move(socket), std::move(handler)));
    }
};

SingleInstance::SingleInstance(int lock_fd, int listen_fd, fs::path socket, SecondInstanceHandler handler)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)), handler_(std::move(handler)) {
    // Started in the body, once the members that serve() uses are set. The handler may therefore
    // run before start_single_instance has returned. Without the wake pipe the thread could not be
    // stopped, so listening is given up instead.
    if (listen_fd_ >= 0 && ::pipe2(wake_fd_, O_CLOEXEC) == 0) {
        thread_ = std::thread([this] { serve(); });
    } else if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

// The order matters. The thread is woken and joined before its descriptors are closed, and the
// socket file is removed while the lock is still held; with the lock released first, a new first
// instance could bind its socket and lose it to this unlink. Must not run on the serving thread,
// for example from the handler, as a thread cannot join itself.
SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        char stop = 1;
        (void)!::write(wake_fd_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : wake_fd_)
        if (fd >= 0) ::close(fd);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_.c_str());
    }
    ::close(lock_fd_);  // releases the lock
}

namespace {

// A later launch writes its message at once; a client that does not is dropped
// soon, and a few of them cannot hold back the next launch.
constexpr auto kClientWait = 500ms;
constexpr std::size_t kMaxClients = 16;

struct Client {
    int fd;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
};

enum class ReadState { More, Ended, Failed };

// Takes what has arrived without waiting.
ReadState read_available(Client& c) {
    for (;;) {
        char buffer[4096];
        auto n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::More : ReadState::Failed;
        if (n == 0) return ReadState::Ended;
        c.text.append(buffer, static_cast<std::size_t>(n));
        if (c.text.size() > kMaxMessage) return ReadState::Failed;
    }
}

int milliseconds_until(std::chrono::steady_clock::time_point t) {
    // Rounded up: with 0.4 ms left, truncating would give 0 and poll would spin until the
    // deadline. Negative values are raised to 0, since poll takes them as "wait forever".
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

// One poll loop for the listener, the wake pipe and the clients. The timeout is the nearest client
// deadline, or none without clients: with 300 ms and 120 ms left, poll waits at most 120 ms.
void SingleInstance::serve() {
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> p = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        int timeout = -1;
        for (const auto& c : clients) {
            p.push_back({c.fd, POLLIN, 0});
            const int left = milliseconds_until(c.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(p.data(), p.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            log::get("tarnix_browser").warn("single instance: {}", errno_error().display());
            break;
        }
        // Stopping comes first; clients still sending are closed without being handled.
        if (p[1].revents) break;
        const auto now = std::chrono::steady_clock::now();
        std::vector<Client> open;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            // Clients start at index 2 of `p`, after the listener and the wake pipe. Any event
            // counts, so a hang-up is also noticed by reading.
            const ReadState state = p[i + 2].revents ? read_available(c) : ReadState::More;
            if (state == ReadState::Ended) {
                // Handled even if the deadline has just passed, since the message is complete. The
                // client is closed only after the handler returns, and the later launch waits for
                // that.
                if (auto hand_over = parse_hand_over(c.text); hand_over && handler_) handler_(std::move(*hand_over));
            }
            if (state == ReadState::More && now < c.deadline) {
                open.push_back(std::move(c));
            } else {
                ::close(c.fd);
            }
        }
        clients = std::move(open);
        // New clients are added only after the loop above, because `clients` has to line up with
        // `p` there. One is accepted per round; others keep the listener readable for the next
        // poll.
        if (p[0].revents & POLLIN) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            // A message that is not a hand-over of this user is dropped unanswered.
            if (fd >= 0 && !same_user(fd)) {
                ::close(fd);
            } else if (fd >= 0) {
                // The list keeps its order of arrival, so the front is the oldest client and gives
                // way to the new one.
                if (clients.size() >= kMaxClients) {
                    ::close(clients.front().fd);
                    clients.erase(clients.begin());
                }
                clients.push_back({fd, {}, now + kClientWait});
            }
        }
    }
    for (const auto& c : clients) ::close(c.fd);
}

Result<InstanceRole> start_single_instance(const fs::path& dir, const HandOver& mine, SecondInstanceHandler on_second) {
    if (auto ec = make_private_folder(dir)) return std::unexpected(AppError::io(ec));
    const fs::path lock_path = dir / kLockName;
    // The lock lasts as long as this descriptor stays open. O_CLOEXEC keeps started programs from
    // inheriting it and holding the lock after this process ends. The file itself is left in
    // place: were it deleted, two processes could each lock a different file of that name.
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return std::unexpected(errno_error());
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        ::close(lock_fd);
        // EWOULDBLOCK alone means that another process holds the lock; other errors are reported
        // and claim no role.
        if (saved != EWOULDBLOCK) {
            errno = saved;
            return std::unexpected(errno_error());
        }
        hand_over_to_first(dir / kSocketName, mine);
        return InstanceRole(HandedOver{});
    }
    const fs::path socket_path = dir / kSocketName;
    int listen_fd = listen_on(socket_path);
    if (listen_fd < 0)
        log::get("tarnix_browser").warn("single instance: later launches cannot reach this one: {}",
                                        errno_error().display());
    return InstanceRole(SingleInstanceAccess::make(lock_fd, listen_fd, socket_path, std::move(on_second)));
}

}  // namespace tarnix::desktop
