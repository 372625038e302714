#pragma once
// What a child process started now would inherit, for the close-on-exec tests.

#include <fcntl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace tarnix::test {

// Socket inodes from /proc/net/tcp whose local port is `local` or remote port is `remote`.
inline std::set<std::string> tcp_socket_inodes(std::uint16_t local, std::optional<std::uint16_t> remote = std::nullopt) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    std::set<std::string> inodes;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        auto port_of = [](const std::string& address) {
            return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        if (port_of(local_address) == local || (remote && port_of(remote_address) == *remote)) inodes.insert(inode);
    }
    return inodes;
}

// The socket inodes a freshly started child process holds.
inline std::set<std::string> child_socket_inodes() {
    std::set<std::string> inodes;
    std::unique_ptr<FILE, int (*)(FILE*)> child(::popen("ls -l /proc/self/fd", "r"), ::pclose);
    if (!child) return inodes;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), child.get())) {
        std::string_view text(line.data());
        const auto at = text.find("socket:[");
        if (at == std::string_view::npos) continue;
        text.remove_prefix(at + 8);
        inodes.insert(std::string(text.substr(0, text.find(']'))));
    }
    return inodes;
}

// Whether `file` is close-on-exec while `read` has it open. `read` runs again and
// again on a thread while this one looks for the file among the process's
// descriptors, so the file should be large enough for a read to take a while. None
// when it was never seen open.
inline std::optional<bool> read_is_close_on_exec(const std::filesystem::path& file, const std::function<void()>& read) {
    const std::filesystem::path wanted = std::filesystem::canonical(file);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) read();
    });
    std::optional<bool> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end && !seen; it.increment(ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(it->path(), link_ec) != wanted || link_ec) continue;
            std::ifstream info("/proc/self/fdinfo/" + it->path().filename().string());
            for (std::string line; std::getline(info, line);) {
                if (line.starts_with("flags:")) seen = (std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) != 0;
            }
        }
    }
    stop = true;
    reader.join();
    return seen;
}

}  // namespace tarnix::test
