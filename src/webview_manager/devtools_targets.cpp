/*
 * Runs a script in an extension's background page through the DevTools channel of a given webview.
 * The calls form a fixed chain: list the targets, take the first one that belongs to the
 * extension, attach to it, evaluate in the session this gives, detach, and only then look at the
 * evaluation's outcome. Answers come as JSON text and are parsed to an object before a field is
 * read. A failure ends the chain as an error Result, except in the detach, which is only logged.
 */
#include "webview_manager/devtools_targets.hpp"

#include <fmt/format.h>

#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::webview_manager {

namespace {

using nlohmann::json;

spdlog::logger& platform_log() { return log::get("tarnix_browser::platform"); }

[[nodiscard]] Result<json> parse_answer(const std::string& method, const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value. It becomes an error
    // below, together with valid JSON that is no object, such as an array or a number.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::unexpected(AppError::json(method + ": the answer is not a JSON object"));
    return value;
}

std::string text_at(const json& object, const char* key) {
    // A missing key and a value that is no string both give the empty string, so callers need only
    // test for empty.
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// `flatten` lets messages of the session travel on the same connection, marked by the session id;
// the evaluation below is sent that way.
std::string attach_params(const std::string& target_id) { return json{{"targetId", target_id}, {"flatten", true}}.dump(); }
std::string evaluate_params(const std::string& expression) {
    // Scripts may answer with a promise: its value is the answer.
    return json{{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}.dump();
}
std::string detach_params(const std::string& session_id) { return json{{"sessionId", session_id}}.dump(); }

AppError no_background_page(const std::string& extension_id) {
    return AppError::webview(fmt::format("the extension {} has no background page", extension_id));
}

// The evaluation's value; a thrown exception is its description.
[[nodiscard]] Result<json> evaluation_value(const json& answer) {
    if (auto ex = answer.find("exceptionDetails"); ex != answer.end() && ex->is_object()) {
        std::string text = text_at(*ex, "text");
        // The exception's own description names the error and its place, so it wins over the
        // general `text` when there is one.
        if (auto e = ex->find("exception"); e != ex->end() && e->is_object() && !text_at(*e, "description").empty())
            text = text_at(*e, "description");
        if (text.empty()) text = "the script threw";
        return std::unexpected(AppError::webview(std::move(text)));
    }
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object()) return json(nullptr);
    // A script that ends in `undefined` has no "value" in its result, so it answers null and not
    // an error.
    return result->value("value", json(nullptr));
}

}  // namespace

bool is_background_page_target(const json& target_info, const std::string& extension_id) {
    if (!target_info.is_object() || text_at(target_info, "type") != "background_page") return false;
    // The slash after the id makes the whole id match, not just the beginning of a longer one.
    return text_at(target_info, "url").starts_with("chrome-extension://" + extension_id + "/");
}

asio::awaitable<Result<json>> evaluate_in_extension_background(platform::WebviewHandle view, std::string extension_id,
                                                               std::string expression) {
    auto listed = co_await platform::call_cdp(view, "Target.getTargets", "{}");
    if (!listed) co_return std::unexpected(listed.error());
    auto targets = CO_TRY(parse_answer("Target.getTargets", *listed));
    std::string target_id;
    if (auto infos = targets.find("targetInfos"); infos != targets.end() && infos->is_array()) {
        for (const json& info : *infos) {
            if (is_background_page_target(info, extension_id)) {
                target_id = text_at(info, "targetId");
                break;
            }
        }
    }
    if (target_id.empty()) co_return std::unexpected(no_background_page(extension_id));

    auto attached = co_await platform::call_cdp(view, "Target.attachToTarget", attach_params(target_id));
    if (!attached) co_return std::unexpected(attached.error());
    auto session = CO_TRY(parse_answer("Target.attachToTarget", *attached));
    std::string session_id = text_at(session, "sessionId");
    if (session_id.empty()) co_return std::unexpected(AppError::webview("Target.attachToTarget gave no session"));

    auto evaluated =
        co_await platform::call_cdp_for_session(view, session_id, "Runtime.evaluate", evaluate_params(expression));
    // The detach comes before the evaluation's error is returned, so a failed evaluation leaves no
    // session attached.
    auto detached = co_await platform::call_cdp(view, "Target.detachFromTarget", detach_params(session_id));
    if (!detached) platform_log().debug("Target.detachFromTarget: {}", detached.error().display());

    if (!evaluated) co_return std::unexpected(evaluated.error());
    auto answer = CO_TRY(parse_answer("Runtime.evaluate", *evaluated));
    co_return evaluation_value(answer);
}

}  // namespace tarnix::webview_manager
