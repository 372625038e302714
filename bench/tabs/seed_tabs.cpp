// Makes a fresh data folder with `tabs` restored tabs spread evenly over
// `workspaces` workspaces, tab i at <base url>/<i>, the first tab of the first
// workspace active, and `settings` (a JSON object) merged into the settings.
// The welcome dialog counts as seen, so that nothing covers the tabs.
//
//   tabs_seed <data folder> <base url> <tabs> <workspaces> [settings]

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/data_protection.hpp"
#include "store/load_state.hpp"
#include "store/save_snapshot.hpp"
#include "store/store.hpp"

using namespace tarnix;

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "tabs_seed: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: tabs_seed <data folder> <base url> <tabs> <workspaces> [settings]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string base = argv[2];
    const int tabs = std::stoi(argv[3]);
    const int workspaces = std::stoi(argv[4]);
    if (tabs < 1 || workspaces < 1 || workspaces > tabs) return fail("need 1 <= workspaces <= tabs");
    auto settings = argc == 6 ? nlohmann::json::parse(argv[5], nullptr, false) : nlohmann::json::object();
    if (!settings.is_object()) return fail("settings must be a JSON object");

    std::filesystem::create_directories(dir);
    auto store = store::open_store(dir / "tarnix.db");
    if (!store) return fail(store.error().display());
    auto protection = desktop::make_platform_protection(dir);
    store::Preserved preserved;
    auto state = store::load_state(*store, *protection, &preserved);
    if (!state) return fail(state.error().display());
    if (state->workspaces.empty() || state->workspaces.front().tabs.empty()) return fail("no first tab to copy");

    const state::Workspace first_ws = state->workspaces.front();
    const state::Tab first_tab = first_ws.tabs.front();
    state->workspaces.clear();
    for (int w = 0; w < workspaces; ++w) {
        state::Workspace ws = first_ws;
        if (w > 0) {
            ws.id = first_ws.id + "-" + std::to_string(w);
            ws.name = "Workspace " + std::to_string(w + 1);
            ws.partition = "persist:" + ws.id;
        }
        ws.tabs.clear();
        state->workspaces.push_back(std::move(ws));
    }
    for (int i = 0; i < tabs; ++i) {
        state::Tab t = first_tab;
        t.id = "bench-tab-" + std::to_string(i);
        t.url = base + "/" + std::to_string(i);
        t.title = "Tab " + std::to_string(i);
        state->workspaces[static_cast<std::size_t>(i * workspaces / tabs)].tabs.push_back(std::move(t));
    }
    for (auto& ws : state->workspaces) ws.active_tab_id = ws.tabs.front().id;
    state->active_workspace_id = state->workspaces.front().id;
    state->settings["firstLaunchSeen"] = true;
    for (auto& [key, value] : settings.items()) state->settings[key] = value;
    if (auto saved = store::save_snapshot(*store, *state, *protection, preserved); !saved)
        return fail(saved.error().display());
    return 0;
}
