/*
 * Turns the posted text into a command name and its payload, in two stages. The top-level object
 * is first read whole, member by member, and a reading failure leaves with the reader's own error.
 * Only then are `command` and `payload` looked up, so member order does not matter and other
 * members are dropped.
 */
#include "bridge/ipc_message.hpp"

#include <set>

#include "state/json_reader.hpp"

namespace tarnix::bridge {

Result<IpcMessage> read_ipc_message(std::string_view text) {
    state::TextReader r(text);
    auto refused = [&r] { return std::unexpected(AppError(r.error())); };
    char c;
    if (!r.peek_ws(c)) {
        r.fail_peek("EOF while parsing a value");
        return refused();
    }
    if (c != '{') {
        r.fail_invalid_type("a map");
        return refused();
    }
    if (!r.enter()) return refused();
    r.bump();
    nlohmann::json object = nlohmann::json::object();
    std::set<std::string, std::less<>> seen;
    bool first = true;
    for (;;) {
        std::string_view key_view;
        const int st = r.next_key(first, key_view);
        if (st < 0) return refused();
        if (st == 0) break;
        std::string key(key_view);
        // Refused before the value is read; the assignment below would otherwise let a later
        // `command` replace an earlier one.
        if (!seen.insert(key).second) {
            r.fail(state::duplicate_field_message(key));
            r.fix_position();
            return refused();
        }
        nlohmann::json value;
        if (!r.parse_colon() || !r.read_any(value)) return refused();
        object[std::move(key)] = std::move(value);
    }
    r.leave();
    if (!r.end_map() || !r.end()) return refused();

    auto command = object.find("command");
    if (command == object.end() || !command->is_string())
        return std::unexpected(AppError::invalid("the message names no command"));
    IpcMessage message;
    message.command = command->get<std::string>();
    // An explicit null payload stays null; only an absent one keeps the empty object.
    if (auto payload = object.find("payload"); payload != object.end()) message.payload = std::move(*payload);
    return message;
}

}  // namespace tarnix::bridge
