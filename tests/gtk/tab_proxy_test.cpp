// Workspaces behind real upstream proxies that want a login, on the program's own
// road: the webview manager starts the workspace's local forwarding proxy, the
// desktop engine's view logs in to it, and the upstream carries the page.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include "gtk/loopback_server.hpp"
#include "gtk/shell_support.hpp"
#include "gtk/tls_server.hpp"
#include "proxy/proxy_fixtures.hpp"
#include "gtk/tab_webview.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/test_async.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::test {
namespace {

using platform::gtk::GtkPlatform;
using webview_manager::TabWebviewRequest;
using webview_manager::WebviewManager;

constexpr const char* kUser = "tarnix-user";
constexpr const char* kPassword = "upstream-secret-7f3a";

// The main window of the program with its webview manager, the manager's coroutines
// on a worker pool while the test thread turns the window thread's loop, and every
// log line kept.
class ProxiedWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::init("trace", false, std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
        auto made = GtkPlatform::create(platform::gtk::testing::page_table({{"/index.html", "<body>"}}));
        ASSERT_TRUE(made);
        platform = *made;
        ASSERT_TRUE(platform->create_window(platform::gtk::testing::test_window_spec()));
        ASSERT_TRUE(platform->main_window("main")->show());
        char tmpl[] = "/tmp/tarnix-gtk-proxy-XXXXXX";
        root = ::mkdtemp(tmpl);
        auto [tx, rx] = util::make_channel<platform::PageEvent>();
        receiver.emplace(std::move(rx));
        manager = webview_manager::create_webview_manager(platform, root / "profiles", tx, blocking);
    }

    void TearDown() override {
        for (const auto& ws : workspaces) drive(manager->close_workspace_webviews(ws));
        manager.reset();
        log::init("info", false, std::make_shared<spdlog::sinks::null_sink_mt>());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Runs `work` on the pool and the window thread's loop until it is done.
    template <class T>
    T drive(asio::awaitable<T> work) {
        if constexpr (std::is_void_v<T>) {
            auto done = asio::co_spawn(pool.executor(), std::move(work), asio::use_future);
            EXPECT_TRUE(turn_until(done));
            done.get();
        } else {
            auto done = asio::co_spawn(pool.executor(), as_optional(std::move(work)), asio::use_future);
            if (!turn_until(done)) throw std::runtime_error("the manager did not answer");
            return std::move(*done.get());
        }
    }

    // A workspace's tab through the manager, as a shown tab gets it.
    Result<void> create_tab(const std::string& workspace, const std::string& url, state::ProxyConfig proxy) {
        workspaces.push_back(workspace);
        TabWebviewRequest r;
        r.tab_id = workspace + "-tab";
        r.workspace_id = workspace;
        r.url = url;
        r.params.proxy = std::move(proxy);
        return drive([](std::shared_ptr<WebviewManager> m, TabWebviewRequest r) -> asio::awaitable<Result<void>> {
            auto maps = co_await m->lock_maps();
            auto made = co_await m->create_tab_webview(maps, std::move(r));
            co_return made;
        }(manager, std::move(r)));
    }

    // How the tab's load of `url` ended: true once it shows the page, false when a load
    // failed; none when neither happened. The blank page the view starts on is passed over.
    std::optional<bool> load_of(const std::string& tab_id, const std::string& url) {
        std::optional<bool> ended;
        std::string shown;
        platform::gtk::testing::spin_until([&] {
            while (auto e = receiver->try_receive()) {
                if (e->tab_id != tab_id || ended) continue;
                if (auto* u = std::get_if<platform::page::Url>(&e->body)) shown = u->url;
                auto* f = std::get_if<platform::page::LoadFinished>(&e->body);
                if (f && !f->success) ended = false;
                if (f && f->success && shown == url) ended = true;
            }
            return ended.has_value();
        });
        return ended;
    }

    // The tab's own view, on the window thread.
    platform::gtk::TabWebview* view_of(const std::string& tab_id) {
        return dynamic_cast<platform::gtk::TabWebview*>(platform->main_window("main")->webview("tab-" + tab_id));
    }

    std::string page_text(const std::string& tab_id) {
        auto text = drive(manager->execute_script(tab_id, "document.body.textContent"));
        return text ? *text : "error: " + text.error().display();
    }

    // The workspace's local forwarding proxy's own credential, as the manager keeps it.
    std::optional<state::ProxyLogin> local_login(const std::string& workspace) {
        using Login = std::optional<state::ProxyLogin>;
        return drive([](std::shared_ptr<WebviewManager> m, std::string ws) -> asio::awaitable<Login> {
            auto maps = co_await m->lock_maps();
            auto it = maps->proxies.find(ws);
            co_return it == maps->proxies.end() ? std::nullopt : it->second.login;
        }(manager, workspace));
    }

    std::ostringstream log_text;
    std::shared_ptr<GtkPlatform> platform;
    util::WorkerPool pool{2};
    util::BlockingPool blocking{1};
    std::filesystem::path root;
    std::optional<util::Receiver<platform::PageEvent>> receiver;
    std::shared_ptr<WebviewManager> manager;
    std::vector<std::string> workspaces;

private:
    template <class F>
    static bool turn_until(F& done) {
        return platform::gtk::testing::spin_until(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
};

state::ProxyConfig proxy_config(const char* protocol, std::uint16_t port, const char* password) {
    state::ProxyConfig p;
    p.protocol = protocol;
    p.host = "127.0.0.1";
    p.port = port;
    p.username = kUser;
    p.password = password;
    return p;
}

// One road a workspace's page takes: the upstream's protocol, the page's scheme and the
// login the workspace has; the page's text as the view then shows it, or none when
// the load fails.
struct RoadCase {
    const char* name;
    const char* protocol;
    bool tls;
    const char* password;
    std::optional<std::string> shown;
    const char* logged;  // a log line the case must leave; empty: none
};

// The case's line is in its part of the log; neither the upstream's password nor the
// local proxy's own credential is.
void expect_log_of(const std::string& log, const RoadCase& c, const state::ProxyLogin& local) {
    if (*c.logged) {
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    EXPECT_EQ(log.find(c.password), std::string::npos);
    EXPECT_EQ(log.find(local.password), std::string::npos);
}

TEST_F(ProxiedWorkspaceTest, APageCrossesARealProxyWithALoginOnlyWithTheRightPassword) {
    testing::Upstream socks = testing::start_microsocks(kUser, kPassword);
    testing::Upstream http = testing::start_tinyproxy(root, kUser, kPassword);
    auto page = [](const HttpRequest&) { return HttpResponse("<html><body>the page</body></html>"); };
    LoopbackServer plain(page);
    TlsServer secure(page);
    const char* wrong = "not-the-password";
    // What the local proxy logs (target, then message) when the upstream refuses the login.
    const char* socks_refused = "tarnix_browser::proxy: SOCKS5 proxy: the proxy rejected the username or password";
    const char* http_refused = "tarnix_browser::proxy: proxy: the proxy rejected the username or password";
    const RoadCase cases[] = {
        {"socks5-http-right", "socks5", false, kPassword, "\"the page\"", ""},
        {"socks5-http-wrong", "socks5", false, wrong, std::nullopt, socks_refused},
        // No plain-page case with a wrong login: tinyproxy refuses one with a 401 of its
        // own, which the engine cannot tell from a page's and answers with its login dialog.
        {"http-http-right", "http", false, kPassword, "\"the page\"", ""},
        // A tunnel (CONNECT) to the TLS server.
        {"http-https-right", "http", true, kPassword, "\"the page\"", ""},
        {"http-https-wrong", "http", true, wrong, std::nullopt, http_refused},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t log_start = log_text.str().size();
        const std::string workspace = c.name;
        const std::string tab = workspace + "-tab";
        const std::string path = std::string("/") + c.name;
        const std::string url = c.tls ? secure.url(path) : plain.url(path);
        const std::uint16_t port = std::string_view(c.protocol) == "socks5" ? socks.port : http.port;
        // The TLS server's throw-away certificate is trusted, by this test's session only,
        // before the view goes there.
        auto made = create_tab(workspace, c.tls ? "about:blank" : url, proxy_config(c.protocol, port, c.password));
        ASSERT_TRUE(made) << made.error().display();
        auto local = local_login(workspace);
        ASSERT_TRUE(local) << "the workspace has no local forwarding proxy";
        if (c.tls) {
            platform::gtk::TabWebview* view = view_of(tab);
            ASSERT_NE(view, nullptr);
            trust_test_server(webkit_web_view_get_network_session(view->view()), secure, "127.0.0.1");
            ASSERT_TRUE(view->navigate(url));
        }

        ASSERT_EQ(load_of(tab, url), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(page_text(tab), *c.shown);
        }
        // The page's server sees its request exactly when the right login carried it.
        auto asked = c.tls ? secure.requests() : plain.requests();
        const bool carried = std::string_view(c.password) == kPassword;
        EXPECT_EQ(std::ranges::count(asked, path, &HttpRequest::path), carried ? 1 : 0);
        expect_log_of(log_text.str().substr(log_start), c, *local);
    }
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string read_bytes(int fd, std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t got = 0; got < n;) {
        ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
        if (r <= 0) return "";
        got += static_cast<std::size_t>(r);
    }
    return out;
}

// An upstream HTTP proxy that wants a login and is its own origin: it serves the page
// and answers a WebSocket opening with 101, then echoes one short text message as "pong:" + it.
class WebSocketUpstream {
public:
    WebSocketUpstream() : threads_([this](int fd) { serve(fd); }) {}
    std::uint16_t port() const { return static_cast<std::uint16_t>(threads_.port()); }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(int fd) {
        std::string in = read_http_head(fd);
        if (in.empty()) return;
        HttpRequest r = parse_http_request(in);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        if (r.headers["proxy-authorization"] != "Basic " + base64(std::string(kUser) + ":" + kPassword)) {
            send_all(fd, "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"up\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (r.headers["upgrade"] != "websocket") {
            send_all(fd, http_response_bytes(HttpResponse(
                             "<html><body><script>const s = new WebSocket('ws://' + location.host + '/socket');"
                             "s.onopen = () => s.send('ping'); s.onmessage = e => { window.answer = e.data; };"
                             "s.onerror = () => { window.answer = 'error'; };</script></body></html>")));
            return;
        }
        unsigned char digest[SHA_DIGEST_LENGTH];
        std::string key = r.headers["sec-websocket-key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
        send_all(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " +
                         base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "\r\n\r\n");
        std::string frame = in.substr(in.find("\r\n\r\n") + 4);
        if (frame.size() < 6) frame += read_bytes(fd, 6 - frame.size());
        if (frame.size() < 6) return;
        std::size_t length = static_cast<unsigned char>(frame[1]) & 0x7f;  // short and masked, from a client
        if (frame.size() < 6 + length) frame += read_bytes(fd, 6 + length - frame.size());
        std::string text;
        for (std::size_t i = 0; i < length && 6 + i < frame.size(); ++i) text += static_cast<char>(frame[6 + i] ^ frame[2 + i % 4]);
        std::string reply = "pong:" + text;
        send_all(fd, std::string{'\x81', static_cast<char>(reply.size())} + reply);
        read_bytes(fd, 1);  // until the client closes
    }

    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    ConnectionThreads threads_;
};

TEST_F(ProxiedWorkspaceTest, APageOpensAPlainWebSocketThroughAProxyWithALogin) {
    WebSocketUpstream upstream;
    const std::string url = "http://127.0.0.1:" + std::to_string(upstream.port()) + "/page";
    auto made = create_tab("socket", url, proxy_config("http", upstream.port(), kPassword));
    ASSERT_TRUE(made) << made.error().display();
    ASSERT_TRUE(local_login("socket")) << "the workspace has no local forwarding proxy";
    ASSERT_EQ(load_of("socket-tab", url), true);
    std::string answer;
    platform::gtk::testing::spin_until([&] {
        auto a = drive(manager->execute_script("socket-tab", "window.answer || ''"));
        answer = a ? *a : a.error().display();
        return answer != "\"\"";
    });
    EXPECT_EQ(answer, "\"pong:ping\"");
    auto asked = upstream.requests();
    auto opening = std::ranges::find_if(asked, [](const HttpRequest& r) { return r.path == "/socket"; });
    ASSERT_NE(opening, asked.end());
    EXPECT_EQ(opening->headers.at("connection"), "Upgrade");
}

}  // namespace
}  // namespace tarnix::test
