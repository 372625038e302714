#pragma once
// Real content views for the tab tests: GTK on the test thread, a window with the
// stage, a red shell widget beneath, a tab factory, the page events of every tab, and
// loopback HTTP servers (loopback_server.hpp).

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

#include "gtk/stage.hpp"
#include "gtk/tab_factory.hpp"
#include "platform/page_event.hpp"
#include "loopback_server.hpp"

namespace tarnix::test {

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
        // WebKit still has work queued for the views just closed; their engines go
        // after it has run (going at once crashed WebKit now and then).
        spin_for(0.2);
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
