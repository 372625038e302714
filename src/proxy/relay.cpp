#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include <asio/experimental/awaitable_operators.hpp>

#include "proxy/front_ends.hpp"

namespace tarnix::proxy {

namespace {

// Bytes a pipe may hold between two sockets. The system's largest size for an
// unprivileged pipe; a smaller one works too, with more system calls per megabyte.
constexpr int kPipeBytes = 1 << 20;
// Bytes per read when copying through user space.
constexpr std::size_t kCopyBuffer = 65536;
// Reads smaller than this are copied, and a direction gets its pipe only once a read
// fills it: most of a browser's exchanges (requests, small answers, handshakes) never
// need one, and an idle connection holds two descriptors instead of six.
constexpr std::size_t kSmallRead = 4096;

// The two ends of a pipe, closed with it.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
        read_ = fds[0];
        write_ = fds[1];
        // Best effort: a pipe keeps its default size when the system refuses more.
        (void)::fcntl(write_, F_SETPIPE_SZ, kPipeBytes);
    }
    ~Pipe() {
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool open() const { return read_ >= 0; }
    int read_end() const { return read_; }
    int write_end() const { return write_; }

private:
    int read_ = -1;
    int write_ = -1;
};

std::error_code last_error() { return {errno, std::system_category()}; }

// Splices from the pipe into a socket. Unlike a send, a splice into a socket whose
// peer has gone raises SIGPIPE, which would end the whole program: the signal is
// held back on this thread for the call, and one that the call raised is taken.
ssize_t splice_to_socket(int pipe_read, int socket, std::size_t n, unsigned flags) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    const ssize_t out = ::splice(pipe_read, nullptr, socket, nullptr, n, flags);
    const int error = errno;
    if (out < 0 && error == EPIPE) {
        const timespec now{};
        (void)::sigtimedwait(&pipe_only, nullptr, &now);
    }
    if (!sigismember(&before, SIGPIPE)) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return out;
}

// The system does not splice between these two descriptors; copying still works.
bool splice_refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Copies through a buffer of ours, starting with the bytes a pipe still holds.
asio::awaitable<IoResult<void>> copy_through_buffer(Tcp::socket& from, Tcp::socket& to, const Pipe* leftover,
                                                    std::size_t in_pipe) {
    auto buffer = std::make_unique<char[]>(kCopyBuffer);
    while (in_pipe > 0) {
        const ssize_t n = ::read(leftover->read_end(), buffer.get(), std::min(in_pipe, kCopyBuffer));
        if (n <= 0) co_return io_failure(n < 0 ? last_error() : std::make_error_code(std::errc::io_error));
        in_pipe -= static_cast<std::size_t>(n);
        if (auto w = co_await write_all(to, {buffer.get(), static_cast<std::size_t>(n)}); !w) co_return w;
    }
    for (;;) {
        std::error_code ec;
        const std::size_t n = co_await read_some(from, buffer.get(), kCopyBuffer, ec);
        if (ec == asio::error::eof) co_return IoResult<void>{};
        if (ec) co_return io_failure(ec);
        if (auto w = co_await write_all(to, {buffer.get(), n}); !w) co_return w;
    }
}

// Moves bytes from `from` to `to` until `from` ends. Once the stream is more than
// small exchanges, the bytes go socket to pipe to socket inside the system, never
// through a buffer of ours; where the system refuses that, or no pipe can be had,
// they are copied instead. Each socket is waited on only when it has nothing to give
// or no room to take, so a busy stream costs one wake-up per pipe-full, not one per read.
asio::awaitable<IoResult<void>> move_until_end(Tcp::socket& from, Tcp::socket& to, CopyMode mode) {
    std::error_code ec = make_non_blocking(from);
    if (!ec) ec = make_non_blocking(to);
    if (ec) co_return io_failure(ec);
    if (mode == CopyMode::ThroughBuffer) co_return co_await copy_through_buffer(from, to, nullptr, 0);
    for (;;) {
        std::array<char, kSmallRead> small;
        const std::size_t n = co_await read_some(from, small.data(), small.size(), ec);
        if (ec == asio::error::eof) co_return IoResult<void>{};
        if (ec) co_return io_failure(ec);
        if (auto w = co_await write_all(to, {small.data(), n}); !w) co_return w;
        if (n == small.size()) break;
    }
    Pipe pipe;
    if (!pipe.open()) co_return co_await copy_through_buffer(from, to, nullptr, 0);
    constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
    for (;;) {
        const ssize_t in = ::splice(from.native_handle(), nullptr, pipe.write_end(), nullptr, kPipeBytes, kFlags);
        if (in == 0) co_return IoResult<void>{};
        if (in < 0) {
            if (errno == EINTR) continue;
            if (splice_refused(errno)) co_return co_await copy_through_buffer(from, to, nullptr, 0);
            if (errno != EAGAIN) co_return io_failure(last_error());
            co_await from.async_wait(Tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return io_failure(ec);
            continue;
        }
        auto in_pipe = static_cast<std::size_t>(in);
        while (in_pipe > 0) {
            const ssize_t out = splice_to_socket(pipe.read_end(), to.native_handle(), in_pipe, kFlags);
            if (out > 0) {
                in_pipe -= static_cast<std::size_t>(out);
                continue;
            }
            if (out < 0 && errno == EINTR) continue;
            if (out < 0 && splice_refused(errno)) co_return co_await copy_through_buffer(from, to, &pipe, in_pipe);
            if (out == 0 || errno != EAGAIN) {
                co_return io_failure(out == 0 ? std::make_error_code(std::errc::io_error) : last_error());
            }
            co_await to.async_wait(Tcp::socket::wait_write, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return io_failure(ec);
        }
    }
}

// One direction: its end shuts the other side's sending half; a failure closes both
// sockets so that the other direction ends too.
asio::awaitable<void> pump(Tcp::socket& from, Tcp::socket& to, CopyMode mode) {
    if (co_await move_until_end(from, to, mode)) {
        (void)shutdown_send(to);
        co_return;
    }
    std::error_code ignored;
    from.close(ignored);
    to.close(ignored);
}

}  // namespace

asio::awaitable<void> relay_both_ways(Tcp::socket& a, Tcp::socket& b, CopyMode mode) {
    using namespace asio::experimental::awaitable_operators;
    co_await (pump(a, b, mode) && pump(b, a, mode));
}

asio::awaitable<IoResult<void>> copy_until_end(Tcp::socket& from, Tcp::socket& to) {
    co_return co_await move_until_end(from, to, CopyMode::Splice);
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace tarnix::proxy
