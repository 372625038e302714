#pragma once
// What a child process started now would inherit, for the close-on-exec tests.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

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

}  // namespace tarnix::test
