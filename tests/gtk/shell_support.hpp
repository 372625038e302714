#pragma once
// What the shell-view and window tests share: a desktop engine on the test's thread,
// a small page table served on the app scheme, and waiting on the loop.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "gtk/gtk_platform.hpp"

namespace tarnix::platform::gtk::testing {

// Turns the loop until `done` holds; false when it still does not after a generous
// while (a safety net against hanging, not a measure of speed).
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

// Serves `pages` (path → HTML) with a policy on every document, as the program does.
ShellAssets page_table(std::map<std::string, std::string> pages);

// A window spec of a test: 640 x 480, undecorated, its shell storage in a temporary folder.
WindowSpec test_window_spec(const std::string& page = "index.html");

// Runs a script in the page and returns its result as text (empty on failure).
std::string evaluate(WebKitWebView* view, const std::string& script);

// The view has finished loading its current page.
bool loaded(WebKitWebView* view);

}  // namespace tarnix::platform::gtk::testing

namespace tarnix::platform::gtk::testing {

// The window as it would be drawn now, as rows of 0xAARRGGBB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xffffffu; }
};
Picture draw(GtkWindow* window);

}  // namespace tarnix::platform::gtk::testing
