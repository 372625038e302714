// Page tools. Apart from openExternal their commands are not in this build yet:
// each of those methods reads its arguments and answers Unsupported.

#include "address/open_outside.hpp"
#include "bridge/methods.hpp"

namespace tarnix::bridge::methods {

namespace {

// findInPageNext, findInPagePrev, findInPageStop, getZoom, savePage,
// printPage, toggleDevTools: no argument.
Task no_arguments(Call c) {
    co_return not_built(c);
}

}  // namespace

Task find_in_page(Call c) {
    TARNIX_BRIDGE_READ(query, arg_text(c.args, 0));
    [[maybe_unused]] bool forward = arg_flag_unless_false(c.args, 1);
    co_return not_built(c);
}

Task find_in_page_next(Call c) { co_return co_await no_arguments(c); }
Task find_in_page_prev(Call c) { co_return co_await no_arguments(c); }
Task find_in_page_stop(Call c) { co_return co_await no_arguments(c); }

Task zoom_page(Call c) {
    [[maybe_unused]] std::int64_t step = arg_int(c.args, 0, 0);
    co_return not_built(c);
}

Task get_zoom(Call c) { co_return co_await no_arguments(c); }

Task capture_tab(Call c) {
    [[maybe_unused]] bool glass = arg_bool(c.args, 0);
    co_return not_built(c);
}

// Position 1 is the workspace id, which is not read; position 2 the tab id.
Task capture_tab_by_id(Call c) {
    TARNIX_BRIDGE_READ(tab_id, arg_text(c.args, 1));
    co_return not_built(c);
}

Task save_screenshot(Call c) {
    TARNIX_BRIDGE_READ(image, arg_text(c.args, 0));
    [[maybe_unused]] auto name = arg_opt_text(c.args, 1);
    co_return not_built(c);
}

Task save_page(Call c) { co_return co_await no_arguments(c); }
Task print_page(Call c) { co_return co_await no_arguments(c); }
Task toggle_dev_tools(Call c) { co_return co_await no_arguments(c); }

// Runs the page-content script on the active tab and parses its JSON answer.
Task extract_page_content(Call c) {
    co_return not_built(c);
}

Task open_external(Call c) {
    TARNIX_BRIDGE_READ(address, arg_text(c.args, 0));
    auto opened = address::open_external(*address, c.host.desktop());
    if (!opened) co_return std::unexpected(std::move(opened).error());
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
