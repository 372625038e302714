#pragma once
// A loopback HTTPS server for the store tests: a throw-away self-signed
// certificate for 127.0.0.1, one thread, one request per connection.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnix::crx::test {

struct HttpReply {
    int status = 200;
    std::string body;
    std::string location;  // sent as Location when not empty
};

// Bytes sent as they are in place of a built answer (cut bodies, odd heads); with
// `stall`, the connection is then held until the client gives up.
struct RawReply {
    std::string bytes;
    bool stall = false;
};

class TlsServer {
public:
    using Handler = std::function<HttpReply(const std::string& target)>;
    TlsServer(const std::filesystem::path& folder, Handler handler);
    ~TlsServer();

    std::string base() const;  // "https://127.0.0.1:{port}"
    std::uint16_t port() const { return port_; }
    const std::string& ca_file() const { return ca_file_; }
    std::vector<std::string> targets() const;  // request targets in the order served
    // Asked first for each request; none: the handler answers.
    void set_raw_handler(std::function<std::optional<RawReply>(const std::string& target)> raw);

private:
    void serve();
    void hold(int fd);

    Handler handler_;
    std::string ca_file_;
    void* ctx_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> targets_;
    std::function<std::optional<RawReply>(const std::string&)> raw_;
    std::thread thread_;
};

}  // namespace tarnix::crx::test
