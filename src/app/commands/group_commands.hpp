#pragma once
// Tab groups, archived tabs, split view and the overlay on the application object.

#include <memory>

#include "app/browser_app.hpp"
#include "bridge/group_commands.hpp"

namespace tarnix::app {

inline constexpr const char* kDefaultGroupName = "Group";
inline constexpr const char* kDefaultGroupColor = "#7c5cff";

class AppGroupCommands final : public bridge::GroupCommands {
public:
    explicit AppGroupCommands(std::shared_ptr<BrowserApp> app) : app_(std::move(app)) {}

    asio::awaitable<void> set_split_tab(std::string workspace_id, std::optional<std::string> partner) override;
    asio::awaitable<void> set_split_ratio(std::string workspace_id, double ratio) override;
    asio::awaitable<void> set_overlay(bool open) override;

    [[nodiscard]] Result<void> set_tab_group(const std::string& workspace_id, const std::string& tab_id,
                                             const std::optional<std::string>& group_id) override;
    [[nodiscard]] Result<std::string> create_tab_group(const std::string& workspace_id, const std::optional<std::string>& name,
                                                       const std::optional<std::string>& color) override;
    [[nodiscard]] Result<void> update_tab_group(const std::string& workspace_id, const std::string& group_id,
                                                const bridge::Json& fields) override;
    [[nodiscard]] Result<void> delete_tab_group(const std::string& workspace_id, const std::string& group_id) override;

    std::vector<state::ArchivedTab> list_archived_tabs(const std::string& workspace_id) override;
    void remove_archived_tab(const std::string& workspace_id, const std::optional<std::string>& archived_id) override;

private:
    std::shared_ptr<BrowserApp> app_;
};

}  // namespace tarnix::app
