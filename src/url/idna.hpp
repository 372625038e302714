#pragma once
// UTS 46 ToASCII as URL hosts use it: nontransitional processing, CheckBidi and
// CheckJoiners on, CheckHyphens, STD3 rules and the DNS length checks off. The
// mapping and the classes come from the generated table; ICU only normalises.

#include <optional>
#include <string>
#include <string_view>

#include "url/parse_error.hpp"

namespace tarnix::url::idna {

// Appends the ASCII form of `domain` (UTF-8; ill-formed bytes count as U+FFFD, which
// is refused) to `out`. Any error refuses the whole name; `out` may then hold a
// partial result.
std::optional<ParseError> to_ascii(std::string& out, std::string_view domain);

// RFC 3492 Punycode of one label's code points, without the "xn--" prefix.
bool punycode_encode(std::u32string_view input, std::string& out);
bool punycode_decode(std::string_view input, std::u32string& out);

}  // namespace tarnix::url::idna
