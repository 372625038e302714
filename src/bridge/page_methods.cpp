// Page tools: find, zoom, capture, screenshots, page content and the page actions
// are the host's page-tool commands (Unsupported for a host without them).

#include "address/open_outside.hpp"
#include "bridge/methods.hpp"
#include "bridge/page_tool_commands.hpp"
#include "util/try.hpp"

namespace tarnix::bridge::methods {

namespace {

// The shared gate of the page tools: it asks the host for them, answers Unsupported when there are
// none, and otherwise awaits the one command that `run` starts.
template <class Run>
Task with_page_tools(Call c, Run run) {
    PageToolCommands* tools = c.host.page_tools();
    if (!tools) co_return not_built(c);
    co_return co_await run(*tools);
}

// Passes no term, so the command steps through the search already begun, or ends it when `stop` is
// set.
Task find_step(Call c, bool forward, bool stop) {
    co_return co_await with_page_tools(
        c, [forward, stop](PageToolCommands& t) { return t.find_in_page(std::nullopt, forward, stop); });
}

Task page_tool(Call c, PageTool tool) {
    co_return co_await with_page_tools(c, [tool](PageToolCommands& t) { return t.run_page_tool(tool); });
}

}  // namespace

Task find_in_page(Call c) {
    auto query = CO_TRY(arg_text(c.args, 0));
    bool forward = arg_flag_unless_false(c.args, 1);
    // Capturing by reference works because this coroutine stays suspended, with `query` alive,
    // until the command has finished.
    co_return co_await with_page_tools(c, [&](PageToolCommands& t) {
        return t.find_in_page(std::move(query), forward, false);
    });
}

Task find_in_page_next(Call c) { co_return co_await find_step(c, true, false); }
Task find_in_page_prev(Call c) { co_return co_await find_step(c, false, false); }
Task find_in_page_stop(Call c) { co_return co_await find_step(c, true, true); }

Task zoom_page(Call c) {
    // Without a step the fallback 0 resets the zoom. Steps 1 and 3 both move one level, since only
    // the sign counts.
    std::int64_t step = arg_int(c.args, 0, 0);
    co_return co_await with_page_tools(c, [step](PageToolCommands& t) { return t.zoom_page(step); });
}

Task get_zoom(Call c) {
    // No step means reading; a 0 here would reset the factor instead.
    co_return co_await with_page_tools(c, [](PageToolCommands& t) { return t.zoom_page(std::nullopt); });
}

Task capture_tab(Call c) {
    bool glass = arg_bool(c.args, 0);
    co_return co_await with_page_tools(c, [glass](PageToolCommands& t) { return t.capture_tab(std::nullopt, glass); });
}

// Position 1 is the workspace id, which is not read; position 2 the tab id.
Task capture_tab_by_id(Call c) {
    // Index 1 is the second argument, as args count from 0.
    auto tab_id = CO_TRY(arg_text(c.args, 1));
    co_return co_await with_page_tools(c, [&](PageToolCommands& t) { return t.capture_tab(std::move(tab_id), false); });
}

Task save_screenshot(Call c) {
    // The image is required and the name optional; neither one's content is checked here.
    auto image = CO_TRY(arg_text(c.args, 0));
    auto name = arg_opt_text(c.args, 1);
    co_return co_await with_page_tools(
        c, [&](PageToolCommands& t) { return t.save_screenshot(std::move(image), std::move(name)); });
}

Task save_page(Call c) { co_return co_await page_tool(c, PageTool::SavePage); }
Task print_page(Call c) { co_return co_await page_tool(c, PageTool::Print); }
Task toggle_dev_tools(Call c) { co_return co_await page_tool(c, PageTool::DevTools); }

Task extract_page_content(Call c) {
    co_return co_await with_page_tools(c, [](PageToolCommands& t) { return t.extract_page_content(); });
}

Task open_external(Call c) {
    auto address = CO_TRY(arg_text(c.args, 0));
    // Uses the host's desktop and not its page tools, so it does not depend on them. A failure
    // ends the call here; null is answered only on success.
    CO_TRY(address::open_external(address, c.host.desktop()));
    co_return Json(nullptr);
}

}  // namespace tarnix::bridge::methods
