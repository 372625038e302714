#include "app/commands/page_tool_commands.hpp"

#include <cmath>
#include <ctime>

#include "app/backup/backup_export.hpp"
#include "app/commands/tab_commands.hpp"
#include "platform/webview_ops.hpp"
#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/clock.hpp"
#include "util/try.hpp"

namespace tarnix::app {

namespace {

using bridge::Answer;
using nlohmann::json;

constexpr std::string_view kPngPrefix = "data:image/png;base64,";

// Every engine failure of these tools reaches the page as a Webview error.
template <class T>
[[nodiscard]] Result<T> as_webview_error(Result<T> r) {
    if (!r && r.error().kind() != ErrorKind::Webview) return std::unexpected(AppError::webview(r.error().display()));
    return r;
}

Result<json> parse_json_text(const std::string& text) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(AppError::json("the page's answer is not JSON"));
    return value;
}

}  // namespace

const char* const kPageContentScript =
    // The text is capped: a long page must not become a huge answer.
    "(() => {"
    "  const body = document.body;"
    "  const text = body ? String(body.innerText || '') : '';"
    "  return { title: String(document.title || ''), url: String(location.href),"
    "           text: text.length > 200000 ? text.slice(0, 200000) : text };"
    "})()";

std::string default_screenshot_name(std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &local);
    return std::string("Screenshot ") + stamp + ".png";
}

asio::awaitable<std::optional<platform::WebviewHandle>> AppPageToolCommands::current_webview() {
    auto target = current_tab_ids(*app_);
    if (!target) co_return std::nullopt;
    auto op = app_->webviews()->tab_webview(target->second);
    co_return co_await std::move(op);
}

asio::awaitable<Answer> AppPageToolCommands::find_in_page(std::optional<std::string> term, bool forward, bool stop) {
    auto view = co_await current_webview();
    if (!view) co_return json(nullptr);
    Result<void> done;
    if (stop) {
        done = co_await platform::stop_find(*view);
    } else {
        done = co_await platform::find_on_webview(*view, std::move(term), forward);
    }
    CO_TRY(as_webview_error(std::move(done)));
    co_return json(nullptr);
}

asio::awaitable<Answer> AppPageToolCommands::zoom_page(std::optional<std::int64_t> step) {
    auto view = co_await current_webview();
    if (!view) co_return json(1.0);
    auto factor = as_webview_error(co_await platform::zoom_webview(*view, step));
    if (!factor) co_return std::unexpected(factor.error());
    if (!std::isfinite(*factor)) co_return json(nullptr);
    co_return json(*factor);
}

asio::awaitable<Answer> AppPageToolCommands::capture_tab(std::optional<std::string> tab_id, bool glass) {
    std::optional<platform::WebviewHandle> view;
    if (tab_id) {
        auto op = app_->webviews()->tab_webview(std::move(*tab_id));
        view = co_await std::move(op);
    } else {
        view = co_await current_webview();
    }
    if (!view) co_return json(nullptr);
    const char* params = glass ? R"({"format":"jpeg","quality":82,"optimizeForSpeed":true})" : R"({"format":"png"})";
    auto text = as_webview_error(co_await platform::call_cdp(*view, "Page.captureScreenshot", params));
    if (!text) co_return std::unexpected(text.error());
    auto reply = CO_TRY(parse_json_text(*text));
    auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (!reply.is_object() || data == reply.end() || !data->is_string()) co_return json(nullptr);
    co_return json(std::string("data:image/") + (glass ? "jpeg" : "png") + ";base64," + data->get<std::string>());
}

asio::awaitable<Answer> AppPageToolCommands::save_screenshot(std::string data_url, std::optional<std::string> name) {
    if (!data_url.starts_with(kPngPrefix)) co_return std::unexpected(AppError::invalid("Not a PNG image."));
    auto bytes = base64_decode_explained(std::string_view(data_url).substr(kPngPrefix.size()));
    if (!bytes) co_return std::unexpected(AppError::invalid("Bad image data: " + bytes.error()));
    platform::FileDialog dialog{"Save screenshot", {{"PNG image", {"png"}}},
                                name ? std::move(*name) : default_screenshot_name(clock::now_ms()), {}};
    auto chosen = co_await platform::save_file_dialog(app_->main_window(), std::move(dialog));
    if (!chosen) co_return std::unexpected(chosen.error());
    if (!*chosen) co_return json{{"saved", false}};
    const std::filesystem::path path = **chosen;
    std::string contents(bytes->begin(), bytes->end());
    auto write = app_->webviews()->blocking().run(
        [path, contents = std::move(contents)] { return replace_file_contents(path, contents); });
    auto written = co_await std::move(write);
    if (!written) co_return std::unexpected(written.error());
    co_return json{{"saved", true}, {"path", url::to_valid_utf8(path.string())}};
}

asio::awaitable<Answer> AppPageToolCommands::extract_page_content() {
    auto view = co_await current_webview();
    if (!view) co_return json(nullptr);
    auto text = co_await platform::execute_script(*view, kPageContentScript);
    if (!text) co_return std::unexpected(text.error());
    co_return parse_json_text(*text);
}

asio::awaitable<Answer> AppPageToolCommands::run_page_tool(bridge::PageTool tool) {
    auto view = co_await current_webview();
    if (!view) co_return json(nullptr);
    Result<void> done;
    switch (tool) {
    case bridge::PageTool::SavePage: done = co_await platform::show_save_as_ui(*view); break;
    case bridge::PageTool::Print: done = co_await platform::show_print_ui(*view); break;
    case bridge::PageTool::DevTools: done = co_await platform::open_devtools_window(*view); break;
    }
    CO_TRY(as_webview_error(std::move(done)));
    co_return json(nullptr);
}

}  // namespace tarnix::app
