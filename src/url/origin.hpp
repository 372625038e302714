#pragma once
// Origins of URLs: a tuple (scheme, host, port) or an opaque origin.

#include <cstdint>
#include <optional>
#include <string>

#include "url/url.hpp"

namespace tarnix::url {

struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host;  // serialized
    std::optional<std::uint16_t> port;

    // "null" for an opaque origin, else scheme "://" host and ":" port when there is one.
    std::string serialize() const;

    // Tuple origins compare by value; an opaque origin equals no other origin
    // here, since each one made by `origin_of` is new.
    friend bool operator==(const Origin& a, const Origin& b) {
        return !a.opaque && !b.opaque && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
    }
};

Origin origin_of(const Url& url);

}  // namespace tarnix::url
