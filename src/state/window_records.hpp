#pragma once
// Geometry records of the main window: its saved placement and the rectangles
// the shell page reports (content area, clip holes, popup anchors).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/json_record.hpp"
#include "util/app_error.hpp"

namespace tarnix::state {

// The window's normal rectangle in screen pixels; every field is required on read.
struct Placement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool maximized = false;

    bool operator==(const Placement&) const = default;
};

// In CSS pixels of the main window; x, y, width and height are required on read.
struct ContentRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
    bool sliding = false;

    bool operator==(const ContentRect&) const = default;
};

template <>
struct JsonRecord<Placement> {
    static constexpr std::string_view name = "Placement";
    static constexpr auto fields = std::tuple{
        json_field<&Placement::left>("left", json_required),
        json_field<&Placement::top>("top", json_required),
        json_field<&Placement::right>("right", json_required),
        json_field<&Placement::bottom>("bottom", json_required),
        json_field<&Placement::maximized>("maximized", json_required),
    };
};

template <>
struct JsonRecord<ContentRect> {
    static constexpr std::string_view name = "ContentRect";
    static constexpr auto fields = std::tuple{
        json_field<&ContentRect::x>("x", json_required),
        json_field<&ContentRect::y>("y", json_required),
        json_field<&ContentRect::width>("width", json_required),
        json_field<&ContentRect::height>("height", json_required),
        json_field<&ContentRect::radius>("radius"),
        json_field<&ContentRect::sliding>("sliding"),
    };
};

std::string placement_to_json_text(const Placement& placement);
[[nodiscard]] Result<Placement> placement_from_json_text(std::string_view text);

[[nodiscard]] Result<ContentRect> content_rect_from_json_value(const nlohmann::json& value);
// Requires an array: "invalid type: ..., expected a sequence" otherwise.
[[nodiscard]] Result<std::vector<ContentRect>> content_rects_from_json_value(const nlohmann::json& value);
[[nodiscard]] Result<ContentRect> content_rect_from_json_text(std::string_view text);

}  // namespace tarnix::state
