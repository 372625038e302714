/*
 * Cuts the shell page's context menu down to editing commands. `configure_shell_webview` reaches
 * the window through `with_target`, installs the filter there and awaits the reply.
 */
#include "app/shell/shell_setup.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "util/log.hpp"

namespace tarnix::app {

namespace {

constexpr std::array<std::string_view, 8> kEditingItems = {"cut",    "copy",      "paste", "pasteAndMatchStyle",
                                                           "delete", "selectAll", "undo",  "redo"};

}  // namespace

void filter_shell_context_menu(const platform::ContextMenuTarget& target, platform::ContextMenu& menu) {
    const bool selected = target.selection_text && !target.selection_text->empty();
    // With neither, `keep` stays false for each item and the loop removes them all.
    const bool keep_any = target.editable || selected;
    // Starts true so that a leading separator goes. For separator, "cut", separator, "reload",
    // separator, "copy", what stays is "cut", separator, "copy": removing "reload" leaves the flag
    // set, so the separator after it goes too.
    bool after_separator = true;
    for (std::size_t i = 0; i < menu.size();) {
        const auto& item = menu.at(i);
        bool keep = false;
        if (keep_any && item.kind == platform::MenuItemKind::Separator) {
            keep = !after_separator;
            if (keep) after_separator = true;
        } else if (keep_any && item.kind != platform::MenuItemKind::Submenu &&
                   std::find(kEditingItems.begin(), kEditingItems.end(), item.name) != kEditingItems.end()) {
            keep = true;
            after_separator = false;
        }
        // The index moves only past a kept item, as a removal brings the next one to place `i`. A
        // failed removal ends the filtering, since trying the same place again might never end.
        if (keep) {
            ++i;
        } else if (!menu.remove(i)) {
            return;
        }
    }
}

asio::awaitable<void> configure_shell_webview(platform::WindowHandle main_window) {
    // Named first: g++ 12 destroys a temporary of the co_await expression twice.
    auto install = platform::with_target<void>(
        std::move(main_window), [](platform::Window& window, util::ReplySender<Result<void>> tx) {
            platform::Webview* shell = window.webview("main");
            // Both paths send a reply, because the coroutine is waiting for one.
            if (!shell) {
                std::move(tx).send(std::unexpected(AppError::not_found("Webview")));
                return;
            }
            std::move(tx).send(shell->install_context_menu(filter_shell_context_menu));
        });
    auto installed = co_await std::move(install);
    if (!installed && installed.error().kind() != ErrorKind::NotFound)
        log::get("tarnix_browser").warn("shell setup: {}", installed.error().display());
}

}  // namespace tarnix::app
