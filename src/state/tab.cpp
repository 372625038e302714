/*
 * Gives each of the three tab records the same set of conversions: to a JSON value, to JSON text,
 * and back from either. Every function only forwards to the shared codec, which works from the
 * JsonRecord tables in the header, so a change to the stored form belongs there.
 */
#include "state/tab.hpp"

namespace tarnix::state {

nlohmann::json tab_to_json_value(const Tab& tab) { return to_value(tab); }
void tab_to_json_text(const Tab& tab, std::string& out) { to_text(tab, out); }
Result<Tab> tab_from_json_value(const nlohmann::json& value) { return from_value<Tab>(value); }
// The overloads taking a reader answer with a bool and fill `out`, so a caller can read a record
// in the midst of a larger text; the overloads taking a text return a Result instead.
bool tab_from_json_text(TextReader& reader, Tab& out) { return JsonCodec<Tab>::read_text(reader, out); }
Result<Tab> tab_from_json_text(std::string_view text) { return from_text<Tab>(text); }

nlohmann::json tab_group_to_json_value(const TabGroup& group) { return to_value(group); }
void tab_group_to_json_text(const TabGroup& group, std::string& out) { to_text(group, out); }
Result<TabGroup> tab_group_from_json_value(const nlohmann::json& value) { return from_value<TabGroup>(value); }
bool tab_group_from_json_text(TextReader& reader, TabGroup& out) {
    return JsonCodec<TabGroup>::read_text(reader, out);
}
Result<TabGroup> tab_group_from_json_text(std::string_view text) { return from_text<TabGroup>(text); }

nlohmann::json archived_tab_to_json_value(const ArchivedTab& tab) { return to_value(tab); }
void archived_tab_to_json_text(const ArchivedTab& tab, std::string& out) { to_text(tab, out); }
Result<ArchivedTab> archived_tab_from_json_value(const nlohmann::json& value) {
    return from_value<ArchivedTab>(value);
}
bool archived_tab_from_json_text(TextReader& reader, ArchivedTab& out) {
    return JsonCodec<ArchivedTab>::read_text(reader, out);
}
Result<ArchivedTab> archived_tab_from_json_text(std::string_view text) { return from_text<ArchivedTab>(text); }

}  // namespace tarnix::state
