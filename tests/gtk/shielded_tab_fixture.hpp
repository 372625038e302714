#pragma once
// Tabs of workspace "ws" with its shields, built as the manager builds them, over the
// tab tests' window (tab_fixture.hpp).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "address/page_policy.hpp"
#include "gtk/tab_fixture.hpp"
#include "webview_manager/webview_manager.hpp"

namespace tarnix::test {

struct ShieldedTabTest : TabTest {
    std::shared_ptr<address::PagePolicyLock> policy = std::make_shared<address::PagePolicyLock>();

    // The site shields, defaults and boosts of workspace "ws"; videos may play on their own.
    void set_policy(const nlohmann::json& site_shields, const nlohmann::json& defaults = nlohmann::json::object(),
                    std::vector<state::Boost> boosts = {}) {
        address::PagePolicy p = address::page_policy_from_settings({{"videoAutoplayMode", "allow"}});
        p.workspaces["ws"] = address::workspace_shields_from(site_shields, defaults);
        p.boosts = std::move(boosts);
        policy->replace(std::move(p));
    }

    // A tab of workspace "ws" with its shields.
    platform::WebviewSpec shielded(const std::string& name, const std::string& url) {
        platform::WebviewSpec s = spec(name, url);
        webview_manager::shield_tab_spec(s, policy, "ws");
        s.content_rules_folder = root / "content-rules";
        return s;
    }
};

}  // namespace tarnix::test
