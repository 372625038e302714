#pragma once
// The application/x-www-form-urlencoded parser and serializer.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnix::url {

using FormPair = std::pair<std::string, std::string>;

// Splits on "&", then at the first "="; "+" is a space; percent escapes are
// decoded and ill-formed UTF-8 becomes U+FFFD. Empty sequences are skipped.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

// The byte serializer: A-Z a-z 0-9 * - . _ stay, a space becomes "+", every
// other byte "%" and two upper-case hex digits.
std::string form_urlencode_bytes(std::string_view bytes);
void form_urlencode_bytes_append(std::string& out, std::string_view bytes);

// "name=value" pairs joined with "&".
std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs);

}  // namespace tarnix::url
