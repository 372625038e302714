/*
 * Makes the handler that edits a tab's context menu. It takes out unwanted items, then puts
 * commands for the link, the image and the selected text at the top; only when there are none of
 * these may a page-source command be added. The commands open nothing themselves: each posts an
 * OpenTab event to the sink that the handler holds.
 */
#include "webview_manager/tab_context_menu.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "url/form_urlencoded.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace tarnix::webview_manager {

namespace {

using platform::ContextMenu;
using platform::ContextMenuTarget;
using platform::ContextTargetKind;

spdlog::logger& platform_log() { return log::get("tarnix_browser::platform"); }

constexpr std::array<std::string_view, 6> kRemovedItems{"share",           "readAloud",          "webCapture",
                                                        "addToCollections", "openLinkInNewWindow", "copyLinkToHighlight"};
constexpr std::size_t kSelectionShown = 30;

bool is_web(const std::optional<std::string>& address) { return address && address->starts_with("http"); }

struct Entry {
    std::string label;
    platform::page::OpenTab open;
};

// Runs the steps in order; the first failure ends the edit with a trace, and the
// menu shows as far as it was changed.
[[nodiscard]] Result<void> edit_menu(const platform::PageEventSink& sink, const SearchEngineSource& search_engine,
                                     const ContextMenuTarget& target, ContextMenu& menu) {
    std::optional<std::size_t> inspect;
    // A removal moves the next item to index i, so i grows only when an item stays. Later removals
    // lie behind `inspect` and leave its index right.
    for (std::size_t i = 0; i < menu.size();) {
        const std::string& name = menu.at(i).name;
        if (std::ranges::find(kRemovedItems, name) != kRemovedItems.end()) {
            TRY(menu.remove(i));
            continue;
        }
        if (name == "inspectElement") inspect = i;
        ++i;
    }

    std::vector<Entry> entries;
    if (is_web(target.link_uri)) entries.push_back({"Open link in new tab", {*target.link_uri, true}});
    if (target.kind == ContextTargetKind::Image && is_web(target.source_uri))
        entries.push_back({"Open image in new tab", {*target.source_uri, true}});
    // A selection of nothing but white space becomes empty here and gets no search entry.
    std::string_view selection = target.selection_text ? trim_white_space(*target.selection_text) : std::string_view();
    if (!selection.empty()) {
        SearchEnginePrefs engine = search_engine ? search_engine() : SearchEnginePrefs{};
        entries.push_back({search_entry_label(engine.name, selection), {search_address(engine.url_template, selection), false}});
    }

    // Each command holds its own copy of the sink and the event, because it runs when the user
    // picks it, after this function's locals are gone.
    auto action = [sink](platform::page::OpenTab open) {
        open.by_user = true;
        return [sink, open = std::move(open)] { platform::post_page_event(sink, open); };
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Inserting at 0, 1, 2 keeps the entries in order above the existing items. With two
        // entries the separator then goes to index 2, right below them.
        TRY(menu.insert_command(i, entries[i].label, action(entries[i].open)));
    }
    if (!entries.empty()) return menu.insert_separator(entries.size());

    if (!target.editable && target.kind == ContextTargetKind::Page && target.page_uri.starts_with("http")) {
        // No entry was inserted on this path, so the index found above still holds; without an
        // inspect item the command goes last.
        std::size_t at = inspect.value_or(menu.size());
        return menu.insert_command(at, "View page source", action({"view-source:" + target.page_uri, false}));
    }
    return {};
}

}  // namespace

std::string search_entry_label(const std::string& engine_name, std::string_view selection) {
    std::size_t count = 0, cut = selection.size();
    for_each_code_point(selection, [&](UChar32, std::size_t start, std::size_t) {
        // `start` is the byte offset of the 31st code point, so the cut falls between characters
        // and never inside one. With 30 or fewer, `cut` stays at the full size and no ellipsis is
        // added.
        if (count == kSelectionShown) {
            cut = start;
            return false;
        }
        ++count;
        return true;
    });
    std::string shown(selection.substr(0, cut));
    if (cut < selection.size()) shown += "…";
    return "Search " + engine_name + " for “" + shown + "”";
}

std::string search_address(const std::string& url_template, std::string_view selection) {
    const std::string query = url::form_urlencode_bytes(selection);
    std::string out;
    std::size_t from = 0;
    // Each mark is replaced, and the search goes on behind it in the template, so the inserted
    // text is not searched: "a={q}&b={q}" with "cat" gives "a=cat&b=cat". A template without the
    // mark comes back unchanged.
    for (std::size_t at; (at = url_template.find("{q}", from)) != std::string::npos; from = at + 3) {
        out.append(url_template, from, at - from);
        out += query;
    }
    out.append(url_template, from);
    return out;
}

platform::ContextMenuHandler tab_context_menu_handler(platform::PageEventSink sink, SearchEngineSource search_engine) {
    return [sink = std::move(sink), search_engine = std::move(search_engine)](const ContextMenuTarget& target,
                                                                              ContextMenu& menu) {
        if (auto r = edit_menu(sink, search_engine, target, menu); !r)
            platform_log().debug("context menu: {}", r.error().display());
    };
}

}  // namespace tarnix::webview_manager
