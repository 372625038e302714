/*
 * Passes small records to the shared JSON codec and holds two readers and one list search. The
 * record writers rest on the field tables in the header; the number pair is read by hand with a
 * TextReader, so that its length errors can name the expected shape.
 */
#include "state/small_records.hpp"

namespace tarnix::state {

nlohmann::json key_combo_to_json_value(const KeyCombo& combo) { return to_value(combo); }
void key_combo_to_json_text(const KeyCombo& combo, std::string& out) { to_text(combo, out); }
nlohmann::json shield_stats_to_json_value(const ShieldStats& stats) { return to_value(stats); }
void shield_stats_to_json_text(const ShieldStats& stats, std::string& out) { to_text(stats, out); }
nlohmann::json importable_profile_to_json_value(const ImportableProfile& profile) { return to_value(profile); }
void importable_profile_to_json_text(const ImportableProfile& profile, std::string& out) { to_text(profile, out); }

Result<std::vector<std::string>> strings_from_json_value(const nlohmann::json& value) {
    return from_value<std::vector<std::string>>(value);
}

Result<std::pair<double, double>> parse_number_pair(std::string_view text) {
    static constexpr std::string_view expected = "an array of length 2";
    TextReader r(text);
    double values[2] = {0, 0};
    const auto read_pair = [&]() -> bool {
        char c;
        if (!r.peek_ws(c)) return r.fail_peek("EOF while parsing a value");
        if (c != '[') return r.fail_invalid_type(expected);
        if (!r.enter()) return false;
        r.bump();
        bool first = true;
        bool ok = true;
        for (std::size_t i = 0; i < 2 && ok; ++i) {
            const int st = r.next_element(first);
            // Below zero is a read error, zero is the end of the array, and anything else means an
            // element follows. "[320]" reads one value, gets zero at i = 1 and fails with length
            // 1.
            if (st < 0)
                ok = false;
            else if (st == 0)
                ok = r.fail(invalid_length_message(i, expected));
            else
                ok = r.read_f64(values[i]);
        }
        r.leave();
        // end_seq stands left of the && so that it runs even after a failed element.
        ok = r.end_seq() && ok;
        if (!ok) r.fix_position();
        return ok;
    };
    if (!read_pair() || !r.end()) return std::unexpected(AppError(r.error()));
    return std::pair{values[0], values[1]};
}

nlohmann::json* find_extension_ref_by_store_id(nlohmann::json& list, std::string_view store_id) {
    if (!list.is_array()) return nullptr;
    for (auto& entry : list) {
        if (!entry.is_object()) continue;
        const auto it = entry.find("storeId");
        // The type test must come first, because get_ref throws when the value is no string.
        if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == store_id) return &entry;
    }
    return nullptr;
}

}  // namespace tarnix::state
