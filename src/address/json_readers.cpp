/*
 * Turns JSON text from files or memory into a value and answers null for whatever it refuses, so a
 * caller cannot tell a failed read from a file that holds a literal null. File text goes through a
 * SAX handler that forwards events to the library's DOM builder and can stop the parse at any
 * container or number. Settings start as the built-in defaults, and the stored values are merged
 * over them.
 */
#include "address/json_readers.hpp"

#include <cmath>
#include <string>
#include <system_error>

#include "util/file_read.hpp"
#include "util/log.hpp"

namespace tarnix::address {

using nlohmann::json;

namespace {

// Builds the value as the library does, but stops at the depth limit and on
// numbers that overflowed to infinity.
class BoundedSax {
public:
    explicit BoundedSax(json& root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const std::string& s) {
        return std::isfinite(v) && dom_.number_float(v, s);
    }
    bool string(std::string& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool key(std::string& v) { return dom_.key(v); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Counts before it compares: from a depth of 0, the 127th open container is accepted and the
    // 128th returns false, which ends the parse. The end handlers give one level back, so siblings
    // do not add up.
    bool enter() { return ++depth_ <= max_json_depth; }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
};

}  // namespace

json parse_json_lenient(std::string_view text) {
    json value;
    BoundedSax sax(value);
    bool ok = false;
    try {
        // The last argument asks for strict parsing: `{} x` fails because text follows the value.
        ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    // A stopped parse can leave a half-built tree in `value`, so `ok` alone decides whether it is
    // handed out.
    return ok ? value : json(nullptr);
}

json read_json_file(const std::filesystem::path& path) {
    auto text = util::read_file(path, max_json_file_bytes);
    if (!text) {
        // A browser that is not installed has no such file: that is no fault.
        if (auto* io = text.error().wrapped<IoError>(); !io || io->code != std::errc::no_such_file_or_directory)
            log::get("tarnix_browser::address").warn("{} cannot be read: {}", path.string(), text.error().display());
        return nullptr;
    }
    return parse_json_lenient(*text);
}

state::Settings settings_with_defaults(const json& stored) {
    state::Settings settings = state::default_settings();
    state::merge_settings(settings, stored);
    return settings;
}

bool setting_flag(const state::Settings& settings, std::string_view key) {
    if (!settings.is_object()) return false;
    auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace tarnix::address
