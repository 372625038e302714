/*
 * Edits the top level of a context menu by position; both kinds of insertion share one bounds
 * check, and a refused edit leaves the menu unchanged.
 */
#include "platform/context_menu.hpp"

#include <fmt/format.h>

namespace tarnix::platform {

namespace {
AppError bad_position(std::size_t index) {
    return AppError::webview(fmt::format("no context menu position {}", index));
}
}  // namespace

Result<void> ContextMenu::remove(std::size_t index) {
    // The index must name an existing item: with three items, 0 to 2 are accepted here, while
    // `insert` also takes 3.
    if (index >= items_.size()) return std::unexpected(bad_position(index));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return {};
}

Result<void> ContextMenu::insert_command(std::size_t index, std::string label, std::function<void()> action) {
    // The empty name and null engine item mark the entry as added rather than the engine's own.
    return insert(index, ContextMenuItem{MenuItemKind::Command, {}, std::move(label), std::move(action), nullptr});
}

Result<void> ContextMenu::insert_separator(std::size_t index) {
    return insert(index, ContextMenuItem{MenuItemKind::Separator, {}, {}, {}, nullptr});
}

Result<void> ContextMenu::insert(std::size_t index, ContextMenuItem item) {
    if (index > items_.size()) return std::unexpected(bad_position(index));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return {};
}

}  // namespace tarnix::platform
