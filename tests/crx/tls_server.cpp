/*
 * Runs a small HTTPS server on a thread of its own, so that client code can be tested over real
 * TLS. The constructor writes the certificate for clients to trust, binds a loopback port and
 * starts the loop; the destructor raises the stop flag and joins before it frees what the loop
 * uses. One connection is finished before the next is accepted: read the head, record the target,
 * ask the raw handler, then the normal one. The lock guards the recorded targets and the raw
 * handler, which are reached from other threads.
 */
#include "crx/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "crx/test_certificate.hpp"

namespace tarnix::crx::test {
namespace {

// Writes the certificate to `cert_path` as PEM, which clients load as their authority. The caller
// owns the returned context.
SSL_CTX* make_context(const std::string& cert_path) {
    // The store's two host names too, for requests routed here with CONNECT_TO.
    auto [key, cert] = tarnix::test::make_test_certificate(
        "IP:127.0.0.1,DNS:clients2.google.com,DNS:clients2.googleusercontent.com");

    FILE* f = std::fopen(cert_path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    // The context holds its own references to certificate and key, so ours can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

void write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        // SSL_write takes an int length, so data goes out in pieces of at most 1 MiB. A failed
        // write just ends the sending, since a client may hang up early.
        int n = SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

TlsServer::TlsServer(const std::filesystem::path& folder, Handler handler) : handler_(std::move(handler)) {
    ca_file_ = (folder / "server.pem").string();
    ctx_ = make_context(ca_file_);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("listen");
    // The port was left at 0, so the system picked a free one; getsockname tells which.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Comes last, since serve() uses the context, the listener and the handler from its first
    // round.
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    // The loops poll for 50 ms at a time, so an idle server notices the flag quickly. The join has
    // to come before the listener is closed and the context freed.
    stop_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsServer::base() const { return fmt::format("https://127.0.0.1:{}", port_); }

std::vector<std::string> TlsServer::targets() const {
    std::lock_guard g(lock_);
    return targets_;
}

void TlsServer::set_raw_handler(std::function<std::optional<RawReply>(const std::string&)> raw) {
    std::lock_guard g(lock_);
    raw_ = std::move(raw);
}

// Waits until the client hangs up or the server stops.
void TlsServer::hold(int fd) {
    char buf[4096];
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        // Reads the raw socket below TLS and drops the bytes, since only the hang-up matters: zero
        // or an error ends the wait.
        if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

void TlsServer::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            const std::size_t sp1 = head.find(' ');
            // For "GET /v1.crx HTTP/1.1" the spaces are at 3 and 11, which gives the 7 characters
            // of "/v1.crx". With no space at all, sp1 + 1 wraps to 0 and the second search fails
            // too, so the check below skips the request.
            const std::size_t sp2 = head.find(' ', sp1 + 1);
            if (sp1 != std::string::npos && sp2 != std::string::npos) {
                std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
                {
                    std::lock_guard g(lock_);
                    targets_.push_back(target);
                }
                // Copied under the lock but called without it, so a raw handler may itself use
                // targets() or set_raw_handler().
                std::function<std::optional<RawReply>(const std::string&)> raw;
                {
                    std::lock_guard g(lock_);
                    raw = raw_;
                }
                if (auto r = raw ? raw(target) : std::nullopt) {
                    write_all(ssl, r->bytes);
                    if (r->stall) hold(fd);
                    // There is no SSL_shutdown on this path, so the client sees the connection cut
                    // without a TLS goodbye, as a broken transfer would look.
                    SSL_free(ssl);
                    ::close(fd);
                    continue;
                }
                HttpReply reply = handler_(target);
                // Content-Length is sent for empty bodies too, so the client knows where each
                // answer ends.
                std::string out = fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n", reply.status,
                                              reply.body.size());
                if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
                out += "\r\n";
                write_all(ssl, out);
                write_all(ssl, reply.body);
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

}  // namespace tarnix::crx::test
