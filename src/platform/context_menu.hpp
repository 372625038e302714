#pragma once
// A webview's context menu as its handler sees it: what was right-clicked, and the
// engine's own menu, which the handler edits before the engine shows it. Only the
// top level is editable; submenus stay as the engine built them.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/app_error.hpp"

namespace tarnix::platform {

enum class ContextTargetKind { Page, Image, SelectedText, Audio, Video };

struct ContextMenuTarget {
    std::optional<std::string> link_uri;
    std::optional<std::string> selection_text;
    ContextTargetKind kind = ContextTargetKind::Page;
    std::optional<std::string> source_uri;  // of an image or media element
    bool editable = false;
    std::string page_uri;
};

enum class MenuItemKind { Command, CheckBox, Radio, Separator, Submenu };

struct ContextMenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    // The engine's name of its own items ("inspectElement"); empty for added ones.
    std::string name;
    std::string label;
    // Added commands only: runs on the window thread each time the item is chosen.
    std::function<void()> action;
    // The engine's own item, kept for showing it unchanged; null for added ones.
    std::shared_ptr<void> engine_item;
};

class ContextMenu {
public:
    ContextMenu() = default;
    explicit ContextMenu(std::vector<ContextMenuItem> items) : items_(std::move(items)) {}

    std::size_t size() const { return items_.size(); }
    const ContextMenuItem& at(std::size_t index) const { return items_.at(index); }
    const std::vector<ContextMenuItem>& items() const { return items_; }

    // A position past the end is the `Webview` error "no context menu position {index}";
    // inserting at `size()` appends.
    [[nodiscard]] Result<void> remove(std::size_t index);
    [[nodiscard]] Result<void> insert_command(std::size_t index, std::string label, std::function<void()> action);
    [[nodiscard]] Result<void> insert_separator(std::size_t index);

private:
    [[nodiscard]] Result<void> insert(std::size_t index, ContextMenuItem item);
    std::vector<ContextMenuItem> items_;
};

// Called on the window thread for each right-click, before the menu shows; what it
// leaves in `menu` is what the engine shows.
using ContextMenuHandler = std::function<void(const ContextMenuTarget& target, ContextMenu& menu)>;

}  // namespace tarnix::platform
