#include "state/window_records.hpp"

namespace tarnix::state {

std::string placement_to_json_text(const Placement& placement) { return to_text(placement); }
Result<Placement> placement_from_json_text(std::string_view text) { return from_text<Placement>(text); }

Result<ContentRect> content_rect_from_json_value(const nlohmann::json& value) {
    return from_value<ContentRect>(value);
}
Result<std::vector<ContentRect>> content_rects_from_json_value(const nlohmann::json& value) {
    return from_value<std::vector<ContentRect>>(value);
}
Result<ContentRect> content_rect_from_json_text(std::string_view text) { return from_text<ContentRect>(text); }

}  // namespace tarnix::state
