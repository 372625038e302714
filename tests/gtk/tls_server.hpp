#pragma once
// A loopback HTTPS server for tests of real content views: a throw-away self-signed
// certificate for 127.0.0.1 and the host names given, every request answered from a
// route (the types of loopback_server.hpp). It listens on a plain TCP port of
// 127.0.0.1, so it can also be the far end of a proxy's CONNECT tunnel. A view
// accepts its certificate only through `trust_test_server`.

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <webkit/webkit.h>

#include "crx/test_certificate.hpp"
#include "loopback_server.hpp"

namespace tarnix::test {

class TlsServer {
public:
    using Route = LoopbackServer::Route;
    // The certificate names 127.0.0.1 and each of `host_names`.
    explicit TlsServer(Route route, const std::vector<std::string>& host_names = {}) : route_(std::move(route)) {
        std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer must not end the test
        make_context(host_names);
        connections_ = std::make_unique<ConnectionThreads>([this](int c) { answer(c); });
    }
    ~TlsServer() {
        connections_.reset();
        SSL_CTX_free(ctx_);
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return connections_->port(); }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port()) + path; }
    // The certificate in PEM form.
    const std::string& certificate_pem() const { return certificate_pem_; }
    // The requests answered, in order.
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Connections whose TLS handshake failed (a client that refused the certificate).
    int failed_handshakes() const {
        std::lock_guard lock(mutex_);
        return failed_handshakes_;
    }

private:
    void make_context(const std::vector<std::string>& host_names) {
        std::string names = "IP:127.0.0.1";
        for (const auto& h : host_names) names += ",DNS:" + h;
        auto [key, cert] = make_test_certificate(names);

        BIO* pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, cert);
        char* data = nullptr;
        long size = BIO_get_mem_data(pem, &data);
        certificate_pem_.assign(data, static_cast<std::size_t>(size));
        BIO_free(pem);

        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void answer(int c) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) != 1) {
            std::lock_guard lock(mutex_);
            ++failed_handshakes_;
        } else if (std::string in = read_head(ssl); !in.empty()) {
            HttpRequest req = parse_http_request(in);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(req);
            }
            std::string out = http_response_bytes(route_(req));
            for (std::size_t sent = 0; sent < out.size();) {
                int n = SSL_write(ssl, out.data() + sent, static_cast<int>(out.size() - sent));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }

    static std::string read_head(SSL* ssl) {
        std::string in;
        char buf[4096];
        while (in.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return "";
            in.append(buf, static_cast<std::size_t>(n));
        }
        return in;
    }

    Route route_;
    SSL_CTX* ctx_ = nullptr;
    std::string certificate_pem_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    int failed_handshakes_ = 0;
    std::unique_ptr<ConnectionThreads> connections_;  // last: its threads use the members above
};

// The session's views accept the server's certificate for `host` (no brackets around
// an IPv6 address), and only there; nothing else about their TLS checks changes.
inline void trust_test_server(WebKitNetworkSession* session, const TlsServer& server, const std::string& host) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(server.certificate_pem().c_str(), -1, &error);
    if (!cert) {
        std::string message = error ? error->message : "no certificate";
        g_clear_error(&error);
        throw std::runtime_error("test certificate: " + message);
    }
    webkit_network_session_allow_tls_certificate_for_host(session, cert, host.c_str());
    g_object_unref(cert);
}

}  // namespace tarnix::test
