#pragma once
// A loopback HTTP server for tests and benchmarks of real content views: every
// request on 127.0.0.1 answered from a route, one connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnix::test {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: a path, or an absolute address through a proxy
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpResponse {
    HttpResponse(std::string b = "", std::string type = "text/html; charset=utf-8", std::vector<std::string> h = {},
                 int code = 200)
        : body(std::move(b)), content_type(std::move(type)), headers(std::move(h)), status(code) {}
    std::string body;
    std::string content_type;
    std::vector<std::string> headers;  // "Name: value"
    int status;
};

// A listening socket on 127.0.0.1 with a port the system chose.
inline int listen_on_loopback(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("loopback server: cannot listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// The request line and headers of a request head.
inline HttpRequest parse_http_request(const std::string& in) {
    HttpRequest req;
    std::size_t eol = in.find("\r\n");
    std::string line = in.substr(0, eol);
    std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    req.path = req.target;
    if (auto scheme = req.path.find("://"); scheme != std::string::npos) {
        auto slash = req.path.find('/', scheme + 3);
        req.path = slash == std::string::npos ? "/" : req.path.substr(slash);
    }
    std::size_t pos = eol + 2;
    while (pos < in.size()) {
        std::size_t end = in.find("\r\n", pos);
        if (end == pos || end == std::string::npos) break;
        std::string h = in.substr(pos, end - pos);
        if (auto colon = h.find(':'); colon != std::string::npos) {
            std::string name = h.substr(0, colon);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = h.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            req.headers[name] = value;
        }
        pos = end + 2;
    }
    return req;
}

// The whole answer, head and body, on a connection that closes after it.
inline std::string http_response_bytes(const HttpResponse& r) {
    // A route may announce its own length (longer than the body: a cut connection).
    bool own_length = false;
    for (auto& h : r.headers) own_length |= h.starts_with("Content-Length:");
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " OK\r\nContent-Type: " + r.content_type +
                      "\r\nConnection: close\r\n";
    if (!own_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (auto& h : r.headers) out += h + "\r\n";
    out += "\r\n" + r.body;
    return out;
}

// Reads up to the end of a request head (and whatever came with it); empty when the
// connection ends first.
inline std::string read_http_head(int fd) {
    std::string in;
    char buf[4096];
    while (in.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return "";
        in.append(buf, static_cast<std::size_t>(n));
    }
    return in;
}

inline bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Accepts on a loopback port and serves each connection on a thread of its own (a
// client may hold one open unused while it asks on another), then closes it. Its
// destruction ends the connections still open and waits for their threads.
class ConnectionThreads {
public:
    explicit ConnectionThreads(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
        fd_ = listen_on_loopback(16, port_);
        thread_ = std::thread([this] {
            for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                std::lock_guard lock(mutex_);
                connections_.push_back({c, std::thread([this, c] {
                                            serve_(c);
                                            ::close(c);
                                        })});
            }
        });
    }
    ~ConnectionThreads() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            for (auto& c : connections_) ::shutdown(c.fd, SHUT_RDWR);
        }
        for (auto& c : connections_) c.thread.join();
        ::close(fd_);
    }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    int port() const { return port_; }

private:
    struct Connection {
        int fd;
        std::thread thread;
    };
    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::list<Connection> connections_;  // a list: a running thread's entry never moves
};

// Answers every request on 127.0.0.1 from `route`, one connection at a time.
class LoopbackServer {
public:
    using Route = std::function<HttpResponse(const HttpRequest&)>;
    // `backlog`: connections the kernel holds while one is answered.
    explicit LoopbackServer(Route route, int backlog = 16) : route_(std::move(route)) {
        fd_ = listen_on_loopback(backlog, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            answer(c);
            ::close(c);
        }
    }

    void answer(int c) {
        std::string in = read_http_head(c);
        if (in.empty()) return;
        HttpRequest req = parse_http_request(in);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        send_all(c, http_response_bytes(route_(req)));
    }

    Route route_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace tarnix::test
