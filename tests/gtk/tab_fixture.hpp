#pragma once
// Real content views for the tab tests: GTK on the test thread, a window with the
// stage, a red shell widget beneath, a tab factory, the page events of every tab, and
// loopback HTTP servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/stage.hpp"
#include "platform/gtk/tab_factory.hpp"
#include "platform/page_event.hpp"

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

// Answers every request on 127.0.0.1 from `route`, one connection at a time.
class LoopbackServer {
public:
    using Route = std::function<HttpResponse(const HttpRequest&)>;
    explicit LoopbackServer(Route route) : route_(std::move(route)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
            throw std::runtime_error("loopback server: cannot listen");
        }
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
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
        std::string in;
        char buf[4096];
        while (in.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<std::size_t>(n));
        }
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
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        HttpResponse r = route_(req);
        // A route may announce its own length (longer than the body: a cut connection).
        bool own_length = false;
        for (auto& h : r.headers) own_length |= h.starts_with("Content-Length:");
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " OK\r\nContent-Type: " + r.content_type +
                          "\r\nConnection: close\r\n";
        if (!own_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        for (auto& h : r.headers) out += h + "\r\n";
        out += "\r\n" + r.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    Route route_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

class TabTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = [] {
            gtk_init();
            return true;
        }();
        (void)started;
    }

    void SetUp() override {
        char tmpl[] = "/tmp/tarnix-gtk-tabs-XXXXXX";
        root = ::mkdtemp(tmpl);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 600);
        stage = platform::gtk::stage_new();
        gtk_window_set_child(window, stage);
        shell = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(
            GTK_DRAWING_AREA(shell),
            [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
                cairo_set_source_rgb(cr, 1, 0, 0);
                cairo_paint(cr);
            },
            nullptr, nullptr);
        platform::gtk::stage_set_shell(stage, shell);
        gtk_window_present(window);
        factory = std::make_unique<platform::gtk::TabFactory>(stage, window, [] { return 1.0; });
        auto [tx, rx] = util::make_channel<platform::PageEvent>();
        sender.emplace(std::move(tx));
        receiver.emplace(std::move(rx));
        spin_until([&] { return gtk_widget_get_mapped(stage); });
    }

    void TearDown() override {
        tabs.clear();
        factory.reset();
        gtk_window_destroy(window);
        spin_for(0.2);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Runs the main loop until `done` holds or a generous deadline passes.
    bool spin_until(const std::function<bool()>& done, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
            drain();
        }
        return true;
    }
    void spin_for(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        spin_until([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
    }

    platform::WebviewSpec spec(const std::string& name, const std::string& url = "about:blank") {
        platform::WebviewSpec s;
        s.label = "tab-" + name;
        s.url = url;
        s.data_folder = root / ("ws-" + name);
        s.bounds = {0, 0, 800, 600};
        return s;
    }

    // A tab with its page events installed (tab id = the label), shown.
    platform::Webview& open(const platform::WebviewSpec& s) {
        auto made = factory->create(s);
        if (!made) throw std::runtime_error(made.error().display());
        platform::Webview& view = **made;
        (void)view.install_page_events(platform::PageEventSink{"ws", s.label, *sender});
        (void)view.set_visible(true);
        tabs.push_back(std::move(*made));
        return view;
    }

    void drain() {
        while (auto e = receiver->try_receive()) events.push_back(std::move(*e));
    }

    template <class Kind>
    std::vector<Kind> of_kind(const std::string& tab) const {
        std::vector<Kind> out;
        for (auto& e : events) {
            if (e.tab_id != tab) continue;
            if (auto* k = std::get_if<Kind>(&e.body)) out.push_back(*k);
        }
        return out;
    }

    // Whether the tab's load of `url` finished (successfully or not).
    bool loaded(const std::string& tab, const std::string& url, bool* success = nullptr) {
        bool seen_url = false;
        for (auto& e : events) {
            if (e.tab_id != tab) continue;
            if (auto* u = std::get_if<platform::page::Url>(&e.body)) seen_url = u->url == url;
            if (auto* f = std::get_if<platform::page::LoadFinished>(&e.body); f && seen_url) {
                if (success) *success = f->success;
                return true;
            }
        }
        return false;
    }

    // The page's answer to `script`, as JSON text.
    std::string eval(platform::Webview& view, const std::string& script) {
        std::optional<Result<std::string>> answer;
        auto started = view.execute_script(script, [&](Result<std::string> r) { answer = std::move(r); });
        if (!started) return "error: " + started.error().display();
        if (!spin_until([&] { return answer.has_value(); })) return "error: no answer";
        return *answer ? **answer : "error: " + answer->error().display();
    }

    std::filesystem::path root;
    GtkWindow* window = nullptr;
    GtkWidget* stage = nullptr;
    GtkWidget* shell = nullptr;
    std::unique_ptr<platform::gtk::TabFactory> factory;
    std::vector<std::unique_ptr<platform::Webview>> tabs;
    std::optional<platform::PageEventSender> sender;
    std::optional<util::Receiver<platform::PageEvent>> receiver;
    std::vector<platform::PageEvent> events;
};

}  // namespace tarnix::test
