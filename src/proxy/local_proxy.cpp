#include "proxy/local_proxy.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <sys/ioctl.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "proxy/front_ends.hpp"
#include "proxy/sockets.hpp"
#include "util/base64.hpp"
#include "util/ids.hpp"
#include "util/log.hpp"
#include "util/notify.hpp"

namespace tarnix::proxy {

namespace {

spdlog::logger& proxy_log() { return log::get("tarnix_browser::proxy"); }

bool is_loopback_peer(const Tcp::endpoint& peer) {
    const auto address = peer.address();
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    return address.to_v6() == asio::ip::address_v6::loopback();
}

asio::awaitable<IoResult<void>> serve_socks5(Tcp::socket& client, const ProxySetup& setup, const Admitted& admitted) {
    auto upstream =
        co_await within(setup.limits.socks5_negotiation, serve_local_socks5_client(client, setup, admitted));
    if (!upstream) co_return io_failure(upstream.error());
    co_await relay_both_ways(client, *upstream);
    co_return IoResult<void>{};
}

asio::awaitable<IoResult<void>> serve_checked_connection(Tcp::socket& client, const Tcp::endpoint& peer,
                                                         const ProxySetup& setup, const Admitted& admitted) {
    if (!is_loopback_peer(peer)) co_return io_failure("refused a non-local client");
    std::error_code ec;
    client.set_option(Tcp::no_delay(true), ec);
    if (ec) co_return io_failure(ec);
    switch (setup.upstream.kind) {
        case ProxyKind::Http:
            co_return co_await serve_http_front_end(client, setup, admitted);
        case ProxyKind::Socks5:
            co_return co_await serve_socks5(client, setup, admitted);
        default:
            co_return io_failure("not forwarded");
    }
}

}  // namespace

// What ended a task by an exception (a cancelled wait throws when it resumes).
void log_task_exception(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        proxy_log().debug("proxy connection ended: {}", x.what());
    }
}

// The accept task and its connection tasks. Each task runs on a strand of its own;
// stopping emits a cancellation into every one of them and waits until none is left.
class LocalProxyServer : public std::enable_shared_from_this<LocalProxyServer> {
public:
    using Strand = asio::strand<asio::any_io_executor>;

    LocalProxyServer(asio::any_io_executor executor, Tcp::acceptor acceptor, std::shared_ptr<const ProxySetup> setup)
        : executor_(std::move(executor)), acceptor_(std::move(acceptor)), setup_(std::move(setup)) {}

    void start_accepting() {
        Strand strand = asio::make_strand(executor_);
        spawn(new_task_id(), strand, run_local_proxy(shared_from_this()));
    }

    asio::awaitable<void> stop() {
        std::vector<std::pair<std::uint64_t, Strand>> targets;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [id, task] : tasks_) targets.emplace_back(id, task.strand);
        }
        for (auto& [id, strand] : targets) cancel_task(id, strand);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) break;
            }
            co_await all_done_.wait();
        }
    }

private:
    struct Task {
        Strand strand;
        std::shared_ptr<asio::cancellation_signal> signal;
    };

    // Each signal is emitted on its task's strand, where the task also ends, so one
    // that is still registered has not ended yet.
    void cancel_task(std::uint64_t id, const Strand& strand) {
        asio::post(strand, [id, self = shared_from_this()] {
            std::unique_lock lock(self->mutex_);
            auto it = self->tasks_.find(id);
            if (it == self->tasks_.end()) return;
            auto signal = it->second.signal;
            lock.unlock();
            signal->emit(asio::cancellation_type::terminal);
        });
    }

    std::uint64_t new_task_id() {
        std::lock_guard lock(mutex_);
        return next_id_++;
    }

    // Starts `work` on `strand` as a task that `stop` cancels; nothing once stopping.
    // A connection whose socket is `waiting_fd` waits for admission and counts against
    // the waiting clients.
    void spawn(std::uint64_t id, const Strand& strand, asio::awaitable<void> work, int waiting_fd = -1) {
        asio::cancellation_signal* signal = nullptr;
        std::vector<std::pair<std::uint64_t, Strand>> evicted;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            auto made = tasks_.emplace(id, Task{strand, std::make_shared<asio::cancellation_signal>()});
            signal = made.first->second.signal.get();
            if (waiting_fd >= 0) {
                const auto now = std::chrono::steady_clock::now();
                waiting_.emplace(id, Waiting{now, waiting_fd});
                const auto& limits = setup_->limits;
                for (auto it = waiting_.begin();
                     waiting_.size() > limits.waiting_clients && it != waiting_.end() && now - it->second.since >= limits.waiting_grace;) {
                    // A client whose head sits unread has spoken; the wait is ours, not its.
                    if (has_unread_bytes(it->second.fd)) {
                        ++it;
                        continue;
                    }
                    evicted.emplace_back(it->first, tasks_.at(it->first).strand);
                    it = waiting_.erase(it);
                }
            }
        }
        for (auto& [old, its_strand] : evicted) cancel_task(old, its_strand);
        asio::co_spawn(strand, std::move(work),
                       asio::bind_cancellation_slot(signal->slot(), [self = shared_from_this(), id](std::exception_ptr e) {
                           log_task_exception(e);
                           self->task_done(id);
                       }));
    }

    void admit(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        waiting_.erase(id);
    }

    void task_done(std::uint64_t id) {
        bool empty = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.erase(id);
            waiting_.erase(id);
            empty = tasks_.empty();
        }
        if (empty) all_done_.notify();
    }

    static asio::awaitable<void> run_local_proxy(std::shared_ptr<LocalProxyServer> self);
    static asio::awaitable<void> serve_local_proxy_connection(Tcp::socket client, Tcp::endpoint peer,
                                                              std::shared_ptr<const ProxySetup> setup,
                                                              Admitted admitted);

    asio::any_io_executor executor_;
    Tcp::acceptor acceptor_;
    std::shared_ptr<const ProxySetup> setup_;
    std::mutex mutex_;
    std::map<std::uint64_t, Task> tasks_;
    struct Waiting {
        std::chrono::steady_clock::time_point since;
        int fd;
    };
    // The descriptor may already be closed and reused when an entry is read; either way
    // the worst outcome is one eviction more or less, never a wrong task ended.
    static bool has_unread_bytes(int fd) {
        int unread = 0;
        return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
    }

    std::map<std::uint64_t, Waiting> waiting_;  // oldest first
    std::uint64_t next_id_ = 0;
    bool stopping_ = false;
    util::Notify all_done_;
};

asio::awaitable<void> LocalProxyServer::run_local_proxy(std::shared_ptr<LocalProxyServer> self) {
    for (;;) {
        // Each connection gets its own strand, and its socket lives there from the start.
        Strand strand = asio::make_strand(self->executor_);
        Tcp::socket client(strand);
        Tcp::endpoint peer;
        std::error_code ec = co_await accept_client(self->acceptor_, client, peer);
        if (ec == asio::error::operation_aborted) break;
        if (ec) {
            proxy_log().warn("proxy forwarder accept failed: {}", ec.message());
            asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            if (ec == asio::error::operation_aborted) break;
            continue;
        }
        if (static_cast<std::size_t>(client.native_handle()) + self->setup_->limits.descriptor_reserve >=
            open_file_limit()) {
            proxy_log().debug("proxy: refused a client, descriptors are running out");
            client.close(ec);
            continue;
        }
        const std::uint64_t id = self->new_task_id();
        Admitted admitted = [weak = std::weak_ptr(self), id] {
            if (auto held = weak.lock()) held->admit(id);
        };
        const int fd = client.native_handle();
        self->spawn(id, strand, serve_local_proxy_connection(std::move(client), peer, self->setup_, std::move(admitted)),
                    fd);
    }
    std::error_code ignored;
    self->acceptor_.close(ignored);
}

asio::awaitable<void> LocalProxyServer::serve_local_proxy_connection(Tcp::socket client, Tcp::endpoint peer,
                                                                     std::shared_ptr<const ProxySetup> setup,
                                                                     Admitted admitted) {
    auto ended = co_await serve_checked_connection(client, peer, *setup, admitted);
    if (!ended) proxy_log().debug("proxy connection ended: {}", ended.error());
}

ProxyLogin random_local_login() { return ProxyLogin{"tarnix", ids::uuid_v4_hex() + ids::uuid_v4_hex()}; }

std::string basic_credentials(const ProxyLogin& login) {
    std::string pair = login.username + ":" + login.password;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size());
    return "Basic " + base64_encode(bytes);
}

asio::awaitable<void> RunningProxy::stop() const {
    if (server_) co_await server_->stop();
}

Result<RunningProxy> start_local_proxy(asio::any_io_executor executor, UpstreamProxy upstream,
                                       LocalProxyOptions options) {
    if (upstream.kind != ProxyKind::Http && upstream.kind != ProxyKind::Socks5) {
        return std::unexpected(AppError::invalid("Logins are only supported for HTTP and SOCKS5 proxies."));
    }
    const ProxyLogin login = upstream.login.value_or(ProxyLogin{});
    if (upstream.kind == ProxyKind::Socks5 && (login.username.size() > 255 || login.password.size() > 255)) {
        return std::unexpected(AppError::invalid("SOCKS5 usernames and passwords can be at most 255 bytes."));
    }
    Tcp::acceptor acceptor(executor);
    std::error_code ec = open_listener(acceptor, Tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    if (ec) return std::unexpected(AppError::io(ec));
    const std::uint16_t port = acceptor.local_endpoint(ec).port();
    if (ec) return std::unexpected(AppError::io(ec));

    auto setup = std::make_shared<ProxySetup>();
    setup->upstream_credentials = basic_credentials(login);
    if (options.local_login) setup->local_credentials = basic_credentials(*options.local_login);
    setup->upstream = std::move(upstream);
    setup->limits = options.limits;
    setup->local_login = std::move(options.local_login);

    auto server = std::make_shared<LocalProxyServer>(executor, std::move(acceptor), std::move(setup));
    server->start_accepting();
    RunningProxy running;
    running.server_ = std::move(server);
    running.port_ = port;
    return running;
}

}  // namespace tarnix::proxy
