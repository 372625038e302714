// What a closed tab leaves behind.
#include <webkit/webkit.h>

#include "gtk/tab_fixture.hpp"

namespace tarnix::test {
namespace {

using namespace platform;

HttpResponse page(const HttpRequest&) { return HttpResponse("<html><body>page</body></html>"); }

WebKitWebView* newest_view(GtkWidget* stage) { return WEBKIT_WEB_VIEW(gtk_widget_get_last_child(stage)); }

// A sleeping or closed tab must give its view back: a web process left after it is
// WebKit's cache of one process per site (for five minutes), not a view still alive.
TEST_F(TabTest, ClosedTabsFreeTheirViews) {
    LoopbackServer server(page);
    std::vector<GObject*> views;  // weak: null once a view is finalized
    for (const char* name : {"a", "b", "c"}) {
        WebviewSpec s = spec(name, server.url(std::string("/") + name));
        s.data_folder = root / "ws";
        open(s);
        ASSERT_TRUE(spin_until([&] { return loaded(s.label, s.url); })) << name;
        views.push_back(G_OBJECT(newest_view(stage)));
    }
    for (GObject*& v : views) g_object_add_weak_pointer(v, reinterpret_cast<gpointer*>(&v));
    tabs.clear();
    EXPECT_TRUE(spin_until([&] { return std::ranges::all_of(views, [](GObject* v) { return v == nullptr; }); }, 10));
    for (GObject*& v : views)
        if (v) g_object_remove_weak_pointer(v, reinterpret_cast<gpointer*>(&v));
}

}  // namespace
}  // namespace tarnix::test
