#include "proxy/egress.hpp"

#include <array>

#include <fmt/format.h>

#include "proxy/local_proxy.hpp"
#include "util/utf8.hpp"

namespace tarnix::proxy {

namespace {

// The service's authority as requests name it: the port only when it is not 80.
std::string authority(const LookupService& service) {
    return service.port == 80 ? service.host : fmt::format("{}:{}", service.host, service.port);
}

// A SOCKS5 destination of the service by name, unresolved.
std::string socks5_destination(const LookupService& service) {
    std::string out(1, '\x03');
    out.push_back(static_cast<char>(service.host.size()));
    out += service.host;
    out.push_back(static_cast<char>(service.port >> 8));
    out.push_back(static_cast<char>(service.port & 0xff));
    return out;
}

// The SOCKS5 exchange without a login.
asio::awaitable<IoResult<std::string>> socks5_connect_without_login(Tcp::socket& s, std::string_view destination) {
    if (auto w = co_await write_all(s, std::string_view("\x05\x01\x00", 3)); !w) co_return io_failure(w.error());
    std::array<std::uint8_t, 2> choice{};
    if (auto r = co_await read_exact(s, choice.data(), 2); !r) co_return io_failure(r.error());
    if (choice[0] != 5 || choice[1] != 0) co_return io_failure("the proxy wants a username and password");
    std::string request("\x05\x01\x00", 3);
    request += destination;
    if (auto w = co_await write_all(s, request); !w) co_return io_failure(w.error());
    co_return co_await read_socks5_reply(s);
}

asio::awaitable<IoResult<std::string>> read_to_end(Tcp::socket& s, std::size_t max_answer) {
    std::string out;
    std::array<char, 8192> buffer;
    for (;;) {
        std::error_code ec;
        std::size_t n = co_await s.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        if (out.size() + n > max_answer) co_return io_failure("the answer is too large");
        out.append(buffer.data(), n);
        if (ec == asio::error::eof) co_return out;
        if (ec == asio::error::interrupted) continue;
        if (ec) co_return io_failure(ec);
    }
}

// Invalid sequences become U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_code_point(bytes, [&](UChar32 c, std::size_t start, std::size_t end) {
        if (c == 0xFFFD && bytes.substr(start, end - start) != "\xEF\xBF\xBD") {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(start, end - start));
        }
        return true;
    });
    return out;
}

}  // namespace

std::string proxy_basic_credentials(const std::optional<ProxyLogin>& login) {
    if (!login) return {};
    return fmt::format("Proxy-Authorization: {}\r\n", basic_credentials(*login));
}

asio::awaitable<IoResult<std::string>> probe_proxy(std::optional<UpstreamProxy> proxy, LookupService service,
                                                  std::string path, std::size_t max_answer) {
    if (proxy && (proxy->kind == ProxyKind::Socks4 || proxy->kind == ProxyKind::Https)) {
        co_return io_failure("this proxy type can't be checked yet");
    }
    std::string target = path;
    std::string auth;
    std::optional<IoResult<Tcp::socket>> connected;
    if (!proxy) {
        connected = co_await connect_upstream_tcp(service.host, service.port);
    } else if (proxy->kind == ProxyKind::Http) {
        auth = proxy_basic_credentials(proxy->login);
        connected = co_await connect_upstream_tcp(proxy->host, proxy->port);
        target = fmt::format("http://{}{}", authority(service), path);
    } else {
        const std::string destination = socks5_destination(service);
        IoResult<std::string> reply = io_failure("");
        if (proxy->login) {
            auto opened = co_await socks5_connect_upstream(*proxy, destination);
            if (!opened) co_return io_failure(opened.error());
            reply = std::move(opened->reply);
            connected = std::move(opened->stream);
        } else {
            auto s = co_await connect_upstream_tcp(proxy->host, proxy->port);
            if (!s) co_return io_failure(s.error());
            reply = co_await socks5_connect_without_login(*s, destination);
            connected = std::move(*s);
        }
        if (!reply) co_return io_failure(reply.error());
        if (reply->size() < 2 || (*reply)[1] != 0) co_return io_failure("the proxy could not reach the test server");
    }
    if (!*connected) co_return io_failure(connected->error());
    Tcp::socket& s = **connected;
    std::string request = fmt::format(
        "GET {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: Tarnix\r\nAccept: application/json\r\n{}Connection: close\r\n\r\n",
        target, authority(service), auth);
    if (auto w = co_await write_all(s, request); !w) co_return io_failure(w.error());
    co_return co_await read_to_end(s, max_answer);
}

Result<nlohmann::json> read_lookup_answer(std::string_view bytes) {
    const std::string text = valid_utf8(bytes);
    std::string_view all = text;
    std::size_t split = all.find("\r\n\r\n");
    std::string_view head = split == std::string_view::npos ? all : all.substr(0, split);
    std::string_view body = split == std::string_view::npos ? std::string_view{} : all.substr(split + 4);

    std::string_view first_line = head.substr(0, head.find_first_of("\r\n"));
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    std::string_view words = head;
    auto next_word = [&]() {
        while (!words.empty() && is_space(words.front())) words.remove_prefix(1);
        std::size_t n = 0;
        while (n < words.size() && !is_space(words[n])) ++n;
        std::string_view w = words.substr(0, n);
        words.remove_prefix(n);
        return w;
    };
    (void)next_word();
    std::string_view status = next_word();
    if (status == "407") return std::unexpected(AppError::network("the proxy rejected the username or password"));
    if (status != "200") return std::unexpected(AppError::network(fmt::format("unexpected answer: {}", first_line)));

    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(AppError::json(e.what()));
    }
    if (value.is_object()) {
        auto s = value.find("status");
        if (s != value.end() && s->is_string() && s->get_ref<const std::string&>() == "success") return value;
    }
    auto message = value.is_object() ? value.find("message") : value.end();
    if (value.is_object() && message != value.end() && message->is_string())
        return std::unexpected(AppError::network(message->get<std::string>()));
    return std::unexpected(AppError::network("the lookup failed"));
}

asio::awaitable<Result<nlohmann::json>> lookup_egress(std::optional<UpstreamProxy> proxy, LookupService service,
                                                     ProbeOptions options) {
    auto bytes = co_await within(options.limit,
                                 probe_proxy(std::move(proxy), std::move(service), std::string(kLookupPath),
                                             options.max_answer));
    if (!bytes) co_return std::unexpected(AppError::network(bytes.error()));
    co_return read_lookup_answer(*bytes);
}

}  // namespace tarnix::proxy
