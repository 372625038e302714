// Random text through the record readers' text form: each reader gives a record
// or an error, never a crash; a record it gives is written and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state/boost.hpp"
#include "state/json_reader.hpp"
#include "state/tab.hpp"
#include "state/window_records.hpp"
#include "state/workspace.hpp"

using namespace tarnix::state;

namespace {

template <class T, class Read, class Write>
void round_trip(std::string_view text, Read read, Write write) {
    auto first = read(text);
    if (!first) {
        if (first.error().display().empty()) std::abort();
        return;
    }
    std::string written;
    write(*first, written);
    auto again = read(written);
    if (!again || !(*again == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<Workspace>(text, [](std::string_view t) { return workspace_from_json_text(t); }, workspace_to_json_text);
    round_trip<Tab>(text, [](std::string_view t) { return tab_from_json_text(t); },
                    [](const Tab& tab, std::string& out) { tab_to_json_text(tab, out); });
    round_trip<std::vector<Boost>>(text, boosts_from_json_text, boosts_to_json_text);
    round_trip<Placement>(text, placement_from_json_text,
                          [](const Placement& p, std::string& out) { out = placement_to_json_text(p); });
    if (auto value = parse_json_text(text)) {
        // What the reader accepts the library writes back, and the reader takes again.
        if (!parse_json_text(value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) std::abort();
    }
    return 0;
}
