/*
 * Turns form or query text into name and value pairs and back. Parsing splits the raw text first
 * and decodes the pieces afterwards, so an escaped "&" or "=" stays part of its name or value.
 */
#include "url/form_urlencoded.hpp"

#include "url/percent_encode.hpp"

namespace tarnix::url {
namespace {

std::string decode_part(std::string_view s) {
    std::string plus(s);
    // Done before percent decoding: "%2B" becomes a real plus there and must not turn into a
    // space.
    for (char& c : plus) {
        if (c == '+') c = ' ';
    }
    std::string bytes = percent_decode(plus);
    if (!is_valid_utf8(bytes)) return to_valid_utf8(bytes);
    return bytes;
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    std::vector<FormPair> out;
    std::size_t start = 0;
    // With start equal to the size, substr gives an empty piece; amp + 1 then passes the size and
    // ends the loop.
    while (start <= input.size()) {
        std::size_t amp = input.find('&', start);
        if (amp == std::string_view::npos) amp = input.size();
        const std::string_view seq = input.substr(start, amp - start);
        if (!seq.empty()) {
            const std::size_t eq = seq.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(decode_part(seq), std::string());
            } else {
                // "a=b=c" gives "a" and "b=c"; a lone "=" gives two empty strings.
                out.emplace_back(decode_part(seq.substr(0, eq)), decode_part(seq.substr(eq + 1)));
            }
        }
        start = amp + 1;
    }
    return out;
}

void form_urlencode_bytes_append(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

std::string form_urlencode_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    form_urlencode_bytes_append(out, bytes);
    return out;
}

std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // A pair adds at least "=", so out is empty only before the first pair, even when names
        // and values are empty.
        if (!out.empty()) out.push_back('&');
        form_urlencode_bytes_append(out, name);
        out.push_back('=');
        form_urlencode_bytes_append(out, value);
    }
    return out;
}

}  // namespace tarnix::url
