/*
 * Both functions walk whole code points, so multi-byte white space is recognised and no character
 * is cut.
 */
#include "util/white_space.hpp"

#include <unicode/uchar.h>

#include "util/utf8.hpp"

namespace tarnix {

std::string_view trim_white_space(std::string_view s) {
    // A begin equal to the size means no other character was seen yet. For " a b " begin becomes 1
    // and end 4.
    std::size_t begin = s.size(), end = 0;
    for_each_code_point(s, [&](UChar32 c, std::size_t start, std::size_t stop) {
        if (!u_isUWhiteSpace(c)) {
            if (begin == s.size()) begin = start;
            end = stop;
        }
        return true;
    });
    if (begin == s.size()) return {};
    return s.substr(begin, end - begin);
}

bool contains_white_space(std::string_view s) {
    bool found = false;
    for_each_code_point(s, [&](UChar32 c, std::size_t, std::size_t) {
        found = u_isUWhiteSpace(c);
        return !found;
    });
    return found;
}

}  // namespace tarnix
