// Pages over loopback TLS, and the HTTPS upgrade of a tab's navigations.
#include <poll.h>

#include <nlohmann/json.hpp>

#include "address/page_policy.hpp"
#include "gtk/shielded_tab_fixture.hpp"
#include "gtk/tls_server.hpp"
#include "gtk/tab_webview.hpp"

namespace tarnix::test {
namespace {

using namespace platform;
using json = nlohmann::json;

// A workspace proxy on loopback: a plain request is answered by `plain`; a CONNECT
// gets 200 and is tunnelled to `tunnel_port` on loopback, whatever host it names.
class TunnelProxy {
public:
    TunnelProxy(LoopbackServer::Route plain, int tunnel_port)
        : plain_(std::move(plain)), tunnel_port_(tunnel_port), connections_([this](int c) { serve(c); }) {}

    std::string url() const { return "http://127.0.0.1:" + std::to_string(connections_.port()); }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(int c) {
        std::string in = read_http_head(c);
        if (in.empty()) return;
        HttpRequest req = parse_http_request(in);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        if (req.method != "CONNECT") {
            send_all(c, http_response_bytes(plain_(req)));
            return;
        }
        int far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(tunnel_port_));
        if (::connect(far, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            send_all(c, "HTTP/1.1 200 Connection established\r\n\r\n") &&
            send_all(far, std::string_view(in).substr(in.find("\r\n\r\n") + 4))) {
            relay(c, far);
        }
        ::close(far);
    }

    // Both ways until either side closes.
    static void relay(int a, int b) {
        char buf[16384];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        for (bool open = true; open && ::poll(fds, 2, -1) > 0;) {
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                open = n > 0 && send_all(fds[1 - i].fd, std::string_view(buf, static_cast<std::size_t>(n)));
            }
        }
    }

    LoopbackServer::Route plain_;
    int tunnel_port_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    ConnectionThreads connections_;  // last: its threads use the members above
};

struct HttpsTabTest : ShieldedTabTest {
    // Workspace "ws" with the upgrade on or off everywhere.
    void set_upgrade(bool on) {
        address::PagePolicy p = address::page_policy_from_settings({});
        p.workspaces["ws"] = address::workspace_shields_from(json::array(), {{"httpsUpgrade", on}});
        policy->replace(std::move(p));
    }

    static WebKitNetworkSession* session_of(Webview& view) {
        return webkit_web_view_get_network_session(dynamic_cast<gtk::TabWebview&>(view).view());
    }

    bool finished(const std::string& tab, bool* success) {
        auto done = of_kind<page::LoadFinished>(tab);
        if (done.empty()) return false;
        *success = done.back().success;
        return true;
    }
};

TEST_F(HttpsTabTest, TheTestServersPageLoadsOnlyWhereItsCertificateIsTrusted) {
    TlsServer server([](const HttpRequest& r) { return HttpResponse("<html><body>secure " + r.path + "</body></html>"); });

    // Untrusted, WebKit's own checks refuse the certificate. This comes first: WebKit
    // was seen to keep a trust beyond the session that gave it.
    bool ok = true;
    open(spec("other", server.url("/other")));
    ASSERT_TRUE(spin_until([&] { return finished("tab-other", &ok); }));
    EXPECT_FALSE(ok);
    EXPECT_GE(server.failed_handshakes(), 1);
    EXPECT_TRUE(server.requests().empty());

    Webview& trusted = open(spec("trusted"));
    trust_test_server(session_of(trusted), server, "127.0.0.1");
    ASSERT_TRUE(trusted.navigate(server.url("/page")));
    ASSERT_TRUE(spin_until([&] { return loaded("tab-trusted", server.url("/page"), &ok); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(eval(trusted, "document.body.textContent"), "\"secure /page\"");
}

// The upgrade leaves local hosts and addresses alone, so the page's name is not one:
// the workspace's proxy takes it to loopback, answering plain requests itself and
// tunnelling CONNECT to the TLS server.
TEST_F(HttpsTabTest, AnHttpPageOfAPublicNameIsUpgradedWhereTheShieldIsOn) {
    const std::string name = "tarnix-upgrade.test";
    TlsServer secure([](const HttpRequest& r) { return HttpResponse("<html><body>https " + r.path + "</body></html>"); },
                     {name});
    TunnelProxy proxy([](const HttpRequest& r) { return HttpResponse("<html><body>plain " + r.path + "</body></html>"); },
                      secure.port());
    struct Case {
        const char* tab;
        bool upgrade;
        std::string from;
        std::string loaded;  // the address shown; upgraded when it differs
        std::string text;
    } cases[] = {
        {"on", true, "http://" + name + "/on?q=1#f", "https://" + name + "/on?q=1#f", "https /on?q=1"},
        {"port", true, "http://" + name + ":8080/port", "https://" + name + ":8080/port", "https /port"},
        {"off", false, "http://" + name + "/off", "http://" + name + "/off", "plain /off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        set_upgrade(c.upgrade);
        WebviewSpec s = shielded(c.tab, "about:blank");
        s.proxy_url = proxy.url();
        Webview& view = open(s);
        trust_test_server(session_of(view), secure, name);
        ASSERT_TRUE(view.navigate(c.from));
        const std::string tab = "tab-" + std::string(c.tab);
        bool ok = false;
        ASSERT_TRUE(spin_until([&] { return loaded(tab, c.loaded, &ok); }));
        EXPECT_TRUE(ok);
        EXPECT_EQ(eval(view, "document.body.textContent"), "\"" + c.text + "\"");

        const bool upgraded = c.from != c.loaded;
        auto shields = of_kind<page::ShieldBlock>(tab);
        ASSERT_EQ(shields.size(), upgraded ? 1u : 0u);
        if (upgraded) {
            EXPECT_EQ(shields[0].page_url, c.loaded);
            EXPECT_EQ(shields[0].kind, ShieldKind::HttpsUpgrade);
        }
        // The http address never went out, and never was the page's.
        for (auto& r : proxy.requests()) EXPECT_FALSE(upgraded && r.target == c.from.substr(0, c.from.find('#'))) << r.target;
        for (auto& u : of_kind<page::Url>(tab)) EXPECT_FALSE(upgraded && u.url == c.from);
    }
}

}  // namespace
}  // namespace tarnix::test
