// Pages over loopback TLS, and the HTTPS upgrade of a tab's navigations.
#include "gtk/tab_fixture.hpp"
#include "gtk/tls_server.hpp"
#include "platform/gtk/tab_webview.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

struct HttpsTabTest : TabTest {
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

}  // namespace
}  // namespace tarnix::test
