// Messages an attacker or a broken page could post, through the real IPC entry
// of a real application: each gets a clear error, nothing crashes, nothing is
// stored that cannot be read back.

#include <gtest/gtest.h>

#include <string>

#include "bridge/arg_limits.hpp"
#include "bridge/ipc_message.hpp"
#include "store/load_state.hpp"
#include "app_fixture.hpp"

using namespace tarnix;
using nlohmann::json;

namespace {

struct Shell : test::AppFixture {
    // Initialised after the AppFixture base, so the app already exists here. at(0) throws if it
    // starts without a workspace.
    std::string workspace_id = app::snapshot_state(*app).workspaces.at(0).id;
};

// Gives text rather than a json value, so a test can go deeper than a parser accepts: depth 3
// yields [[[1]]].
std::string nested_arrays(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Wraps the value once per pass, so depth 2 yields [["x"]]. Each pass moves the inner value into
// the new array; a copy would walk the whole nest again.
json nested_value(std::size_t depth) {
    json v = "x";
    for (std::size_t i = 0; i < depth; ++i) v = json::array({std::move(v)});
    return v;
}

// Splices both parts in without escaping. That lets args_text be as deep or malformed as a row
// needs, but a method name with a quote in it would break the JSON.
std::string bridge_message(const std::string& method, const std::string& args_text) {
    return R"({"command":"bridge","payload":{"method":")" + method + R"(","args":)" + args_text + "}}";
}

}  // namespace

TEST(HostileIpc, UnreadableMessagesAreRefusedWhole) {
    Shell shell;
    const std::string good = bridge_message("listCookies", "[]");
    struct Row {
        const char* name;
        std::string text;
    };
    // Depth counts the two objects around the arguments as well: 126 arrays make 128 levels here,
    // while the next test shows 127 being read. The NUL row gives its length, 8, because a plain C
    // string would end at the first byte and add nothing.
    const Row rows[] = {
        // About 175 KB: deep enough to overflow the window thread's stack when copied.
        {"nested 87,000 deep", bridge_message("createTab", "[" + nested_arrays(87'000) + "]")},
        {"one level past the readers' limit", bridge_message("createTab", nested_arrays(126))},
        {"a NUL byte and garbage after the message", good + std::string("\0{\"x\":1}", 8)},
        {"garbage after the message", good + "]"},
        {"a second command key", R"({"command":"launch","command":"bridge","payload":{"method":"listCookies","args":[]}})"},
        {"no command", R"({"payload":{}})"},
        {"an array", "[]"},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = shell.send("main", row.text);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().display(), "The message could not be read.");
    }
    auto still = shell.send("main", good);
    ASSERT_TRUE(still) << still.error().display();
    EXPECT_EQ(*still, "[]");
    EXPECT_TRUE(shell.states().empty()) << "no refused message changed the state";
}

TEST(HostileIpc, TheMessageReaderNamesWhatItRefused) {
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    // The columns can be counted from the text. The prefix before the arrays is 30 characters, so
    // the 127th bracket stands at 157; the first object is 20 characters, so the NUL is the 21st;
    // the second command key closes its quote at 24.
    const Row rows[] = {
        {"depth", R"({"command":"bridge","payload":)" + nested_arrays(127) + "}",
         "recursion limit exceeded at line 1 column 157"},
        {"NUL", std::string(R"({"command":"bridge"})") + '\0', "trailing characters at line 1 column 21"},
        {"repeated key", R"({"command":"a","command":"bridge"})", "duplicate field `command` at line 1 column 24"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = bridge::read_ipc_message(row.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().display(), row.error);
    }
    // One array fewer than the refused row: 126 plus the outer object is 127 levels, the deepest
    // that is read.
    auto deepest = bridge::read_ipc_message(R"({"command":"bridge","payload":)" + nested_arrays(126) + "}");
    ASSERT_TRUE(deepest) << deepest.error().display();
    EXPECT_EQ(deepest->command, "bridge");
}

TEST(HostileIpc, ArgumentsBeyondTheLimitsAreRefusedWithAClearError) {
    Shell shell;
    const std::string big_text(2 * 1024 * 1024, 'a');
    // Exactly 1048576 bytes, the most one text may be, so nine of these pass the limit per text
    // and fail on their sum, 9437184 against 8388608.
    const std::string most_text(1024 * 1024, 'b');
    struct Row {
        const char* method;
        json args;
        std::string error;
    };
    // Arguments are counted from 1, and the limit on a text depends on the method and field: 1024
    // bytes for a name, 65536 for a url, 1048576 for an avatar. "A text may be" speaks of one
    // string, "it may hold" of the argument as a whole, which is why a single 70,000 byte rule
    // meets the second wording.
    const Row rows[] = {
        {"updateWorkspace", {shell.workspace_id, {{"avatar", nested_value(100)}}},
         "Argument 2 is too large: it may nest at most 64 levels."},
        {"setSiteShieldRules", {shell.workspace_id, "https://a.example", {{"x", nested_value(110)}}},
         "Argument 3 is too large: it may nest at most 64 levels."},
        {"updateWorkspace", {shell.workspace_id, {{"avatar", big_text}}},
         "Argument 2 is too large: a text may be at most 1048576 bytes."},
        {"createTab", {{{"url", "https://a.example/" + std::string(70'000, 'a')}}},
         "Argument 1 is too large: a text may be at most 65536 bytes."},
        {"updateWorkspace", {shell.workspace_id, {{"name", std::string(2000, 'n')}}},
         "Argument 2 is too large: a text may be at most 1024 bytes."},
        {"setSiteShieldRules", {shell.workspace_id, std::string(70'000, 'o'), json::object()},
         "Argument 2 is too large: a text may be at most 65536 bytes."},
        {"setSiteShieldRules", {shell.workspace_id, "https://a.example", {{"x", std::string(70'000, 'r')}}},
         "Argument 3 is too large: it may hold at most 65536 bytes."},
        {"updateWorkspace", {shell.workspace_id, {{"pinnedAppUrls", json(std::vector<std::string>(9, most_text))}}},
         "Argument 2 is too large: it may hold at most 8388608 bytes."},
        {"createTabGroup", {shell.workspace_id, std::string(2000, 'g')},
         "Argument 2 is too large: a text may be at most 1024 bytes."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        auto answer = shell.call(row.method, row.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().display(), row.error);
    }
    EXPECT_TRUE(shell.states().empty()) << "nothing refused was published";

    // What the limits let through is stored and read back whole.
    ASSERT_TRUE(shell.call("updateWorkspace", {shell.workspace_id, {{"avatar", nested_value(63)}}}));
    // Saved first, because load_state reads the store and not the running app.
    ASSERT_TRUE(app::save_state(*shell.app));
    auto loaded = store::load_state(shell.store, shell.app->protection(), nullptr);
    ASSERT_TRUE(loaded) << loaded.error().display();
    // 63 arrays inside the argument's object make exactly 64 levels, the deepest that passes.
    EXPECT_EQ(loaded->workspaces.at(0).extra.at("avatar"), nested_value(63));
}

TEST(HostileIpc, EchoedInputIsCut) {
    Shell shell;
    const std::string huge(10 * 1024 * 1024, 'm');
    auto answer = shell.call(huge, json::array());
    ASSERT_FALSE(answer);
    EXPECT_LT(answer.error().display().size(), 200u);
    EXPECT_TRUE(answer.error().display().starts_with("\"mmm"));

    auto command = shell.send("main", R"({"command":")" + huge + R"(","payload":{}})");
    ASSERT_FALSE(command);
    EXPECT_LT(command.error().display().size(), 200u);

    // The refused value is 500 KiB, so an error that repeated it whole would be far above the 400
    // bytes allowed here.
    auto record = shell.call("setContentBounds", {std::string(500 * 1024, 'r')});
    ASSERT_FALSE(record);
    EXPECT_LT(record.error().display().size(), 400u);
}
