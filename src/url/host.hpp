#pragma once
// The URL Standard's host parser and serializer: domains through UTS-46 (idna.hpp),
// IPv4 in all its forms, IPv6, and opaque hosts of non-special URLs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/parse_error.hpp"
#include "url/parsed.hpp"

namespace tarnix::url {

enum class HostKind : std::uint8_t {
    Domain,
    Ipv4,
    Ipv6,
    Opaque,
    Empty,
};

struct Host {
    HostKind kind = HostKind::Empty;
    std::string text;  // the serialization: dotted decimal, "[...]" for IPv6, the domain or opaque text
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};
};

// `is_opaque` is true for non-special schemes.
Parsed<Host> parse_host(std::string_view input, bool is_opaque);

struct HostInfo {
    HostKind kind = HostKind::Empty;
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};
};
// The same, appending the serialization to `out` (which may hold a partial
// result after a failure).
Parsed<HostInfo> append_host(std::string& out, std::string_view input, bool is_opaque);

Parsed<std::uint32_t> parse_ipv4(std::string_view input);
Parsed<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
// Without brackets; the longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

// Domain to ASCII with beStrict false, including the forbidden-domain check.
Parsed<std::string> domain_to_ascii(std::string_view domain);

// The Standard's "ends in a number" test that sends a domain to the IPv4 parser.
bool ends_in_a_number(std::string_view input);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace tarnix::url
