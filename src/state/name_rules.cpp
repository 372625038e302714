/*
 * Accepts names by byte length first and then by a walk over their code points, so letters and
 * digits of any script pass.
 */
#include "state/name_rules.hpp"

#include <unicode/uchar.h>

#include "util/utf8.hpp"

namespace tarnix::state {

namespace {

bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Every character alphanumeric or one of `others`.
bool only_alphanumeric_and(std::string_view text, std::string_view others) {
    bool ok = true;
    for_each_code_point(text, [&](UChar32 c, std::size_t, std::size_t) {
        // The ASCII test comes before the cast because U+202F cut to a char would be 0x2F, a
        // slash. The walk must end at false, since ok is overwritten for each character.
        ok = is_alphanumeric(c) || (c < 0x80 && others.find(static_cast<char>(c)) != std::string_view::npos);
        return ok;
    });
    return ok;
}

}  // namespace

bool is_timezone_name(std::string_view text) { return text.size() <= 64 && only_alphanumeric_and(text, "/_+-"); }

bool is_language_code(std::string_view text) {
    return text.size() >= 2 && text.size() <= 35 && only_alphanumeric_and(text, "-");
}

}  // namespace tarnix::state
