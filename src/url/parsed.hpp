#pragma once
// The result of a URL parsing step: a value or the reason for refusal.
// (Our own small type: this module also builds with clang 14 for fuzzing,
// whose libstdc++ 12 has no usable std::expected.)

#include <cassert>
#include <utility>
#include <variant>

#include "url/parse_error.hpp"

namespace tarnix::url {

template <class T>
class Parsed {
public:
    Parsed(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    Parsed(const T& value) : v_(std::in_place_index<0>, value) {}
    explicit Parsed(std::in_place_t) : v_(std::in_place_index<0>) {}
    Parsed(ParseError error) : v_(std::in_place_index<1>, error) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& operator*() & { return *std::get_if<0>(&v_); }
    const T& operator*() const& { return *std::get_if<0>(&v_); }
    T&& operator*() && { return std::move(*std::get_if<0>(&v_)); }
    T* operator->() { return std::get_if<0>(&v_); }
    const T* operator->() const { return std::get_if<0>(&v_); }
    const T& value() const& { return std::get<0>(v_); }

    ParseError error() const {
        assert(!has_value());
        return *std::get_if<1>(&v_);
    }

private:
    std::variant<T, ParseError> v_;
};

}  // namespace tarnix::url
