#pragma once
// A URL record as the URL Standard defines it, its basic parser and serializer.
//
// The record is kept in its serialized form, one string with the offsets of its
// components: parsing writes the serialization as it goes, so serializing is free.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/host.hpp"
#include "url/parse_error.hpp"
#include "url/parsed.hpp"

namespace tarnix::url {

bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

class Url {
public:
    // The basic URL parser: `input` is absolute, or relative to `base`.
    static Parsed<Url> parse(std::string_view input, const Url* base = nullptr);

    std::string_view scheme() const { return part(0, scheme_end_); }
    bool is_special() const { return special_; }
    bool is_file() const { return file_; }
    std::string_view username() const;
    std::string_view password() const;
    bool has_credentials() const { return host_kind_ && host_start_ > scheme_end_ + 3; }

    bool has_host() const { return host_kind_.has_value(); }
    // The host's serialization; empty when there is none (or it is the empty host).
    std::string_view host() const { return part(host_start_, host_end_); }
    std::optional<HostKind> host_kind() const { return host_kind_; }
    std::uint32_t ipv4() const { return ipv4_; }
    const std::array<std::uint16_t, 8>& ipv6() const { return ipv6_; }

    // The port, none when absent or equal to the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }

    bool has_opaque_path() const { return opaque_path_; }
    // The serialized path: "/a/b" for the list ["a", "b"], or the opaque path.
    std::string_view path() const { return part(path_start_, path_end()); }

    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    const std::string& href() const { return href_; }
    std::string serialize(bool exclude_fragment) const;

    // The protocol setter; `value` may end in ":" and more, which is ignored.
    // A switch between special and non-special schemes, or to "file" from a URL
    // with credentials or a port, leaves the URL as it was and answers false.
    bool set_protocol(std::string_view value);

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend class Parser;
    static constexpr std::uint32_t none = UINT32_MAX;

    std::string_view part(std::size_t from, std::size_t to) const {
        return std::string_view(href_).substr(from, to - from);
    }
    std::size_t path_end() const {
        return query_start_ != none ? query_start_ : fragment_start_ != none ? fragment_start_ : href_.size();
    }

    // Building blocks of the parser; each appends at the end of `href_`.
    void set_scheme(std::string_view lower_scheme);
    void copy_all_but_fragment(const Url& base);
    void copy_authority(const Url& base);
    void set_empty_host();
    void start_query();
    void clear_query();
    void start_fragment();
    void shorten_path();
    void finish();
    void shift_after_scheme(std::ptrdiff_t delta);

    std::string href_;
    std::uint32_t scheme_end_ = 0;  // the ":" after the scheme
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = none;     // the "?"
    std::uint32_t fragment_start_ = none;  // the "#"
    std::optional<std::uint16_t> port_;
    std::optional<HostKind> host_kind_;
    std::uint32_t ipv4_ = 0;
    std::array<std::uint16_t, 8> ipv6_{};
    bool special_ = false;
    bool file_ = false;
    bool opaque_path_ = false;
};

}  // namespace tarnix::url
