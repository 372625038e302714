#pragma once
// Why the URL parser refused an input.

#include <cstdint>
#include <string_view>

namespace tarnix::url {

enum class ParseError : std::uint8_t {
    EmptyHost,
    IdnaError,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithOpaqueBase,
};

// A short lower-case text, shown to users behind a prefix of the caller's.
constexpr std::string_view message(ParseError e) {
    switch (e) {
    case ParseError::EmptyHost: return "empty host";
    case ParseError::IdnaError: return "invalid international domain name";
    case ParseError::InvalidPort: return "invalid port number";
    case ParseError::InvalidIpv4Address: return "invalid IPv4 address";
    case ParseError::InvalidIpv6Address: return "invalid IPv6 address";
    case ParseError::InvalidDomainCharacter: return "invalid domain character";
    case ParseError::RelativeUrlWithoutBase: return "relative URL without a base";
    case ParseError::RelativeUrlWithOpaqueBase: return "relative URL with a base that cannot be a base";
    }
    return "invalid URL";
}

}  // namespace tarnix::url
