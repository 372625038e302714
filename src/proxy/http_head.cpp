#include "proxy/http_head.hpp"

#include <algorithm>
#include <vector>

namespace tarnix::proxy {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_connection_header(std::string_view name) {
    for (std::string_view dropped : {"proxy-authorization", "proxy-connection", "connection", "keep-alive"}) {
        if (equals_ignoring_case(name, dropped)) return true;
    }
    return false;
}

// The head's lines without the final blank line, each without its "\r".
std::vector<std::string_view> head_lines(std::string_view head) {
    if (head.size() >= 4) head.remove_suffix(4);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = head.find('\n', start);
        std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string_view header_name(std::string_view line) { return line.substr(0, line.find(':')); }

}  // namespace

asio::awaitable<IoResult<Head>> read_request_head(Tcp::socket& s, std::string buffer) {
    std::size_t search_from = 0;
    for (;;) {
        std::size_t end = buffer.find("\r\n\r\n", search_from);
        if (end != std::string::npos) {
            Head out;
            out.rest = buffer.substr(end + 4);
            buffer.resize(end + 4);
            out.head = std::move(buffer);
            co_return out;
        }
        if (buffer.size() > kMaxHeadBytes) co_return io_failure("header too large");
        // A terminator split across reads starts at most 3 bytes back.
        search_from = buffer.size() >= 3 ? buffer.size() - 3 : 0;
        const std::size_t have = buffer.size();
        buffer.resize(have + std::max<std::size_t>(4096, std::min<std::size_t>(have, 65536)));
        std::error_code ec;
        std::size_t n = co_await read_some(s, buffer.data() + have, buffer.size() - have, ec);
        buffer.resize(have + n);
        if (ec == asio::error::eof) co_return io_failure("connection closed early");
        if (ec) co_return io_failure(ec);
    }
}

std::string rewrite_head_for_upstream(std::string_view head, std::string_view extra) {
    std::string out;
    out.reserve(head.size() + extra.size() + 2);
    bool first = true;
    for (std::string_view line : head_lines(head)) {
        if (!first && is_connection_header(header_name(line))) continue;
        first = false;
        out.append(line);
        out.append("\r\n");
    }
    out.append(extra);
    out.append("\r\n");
    return out;
}

std::uint16_t parse_status_code(std::string_view head) {
    if (head.size() < 12) return 0;
    std::string_view digits = head.substr(9, 3);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<std::uint16_t>(value);
}

std::string_view header_value(std::string_view head, std::string_view name) {
    auto lines = head_lines(head);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equals_ignoring_case(line.substr(0, colon), name)) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        return value;
    }
    return {};
}

}  // namespace tarnix::proxy
