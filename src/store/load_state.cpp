#include "store/load_state.hpp"

#include <algorithm>
#include <vector>

#include <fmt/ranges.h>

#include "address/json_readers.hpp"
#include "state/home_page.hpp"
#include "secrets/secrets.hpp"
#include "state/json_reader.hpp"
#include "state/new_tab.hpp"
#include "state/workspace_ops.hpp"
#include "store/kv.hpp"
#include "store/queries.hpp"
#include "store/save_snapshot.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace tarnix::store {
namespace {

spdlog::logger& store_log() { return tarnix::log::get("tarnix_browser::store"); }

// The stored settings object (empty when absent or unusable), the protected AI key turned back into text.
[[nodiscard]] Result<nlohmann::json> read_settings(Connection& c, desktop::DataProtection& protection, Preserved& preserved) {
    auto text = TRY(get_kv(c, "settings"));
    nlohmann::json stored = nlohmann::json::object();
    if (text) {
        // The record readers' rules: nesting limit, and nothing (not even a NUL byte) after the object.
        auto parsed = state::parse_json_text(*text);
        if (parsed && parsed->is_object()) {
            stored = std::move(*parsed);
        } else {
            store_log().warn("the saved settings could not be read ({}); the defaults apply and the saved text is "
                             "kept until a setting changes",
                             parsed ? std::string("not an object") : parsed.error().display());
            preserved.settings_text = *text;
        }
    }
    if (auto it = stored.find("aiApiKey"); it != stored.end() && it->is_string()) {
        const auto& key = it->get_ref<const std::string&>();
        if (key.starts_with(secrets::stored_prefix)) {
            auto plain = secrets::open_secret(protection, key, secrets::ai_key);
            if (plain) {
                *it = *plain;
            } else {
                store_log().warn("the saved AI key could not be read: {}", plain.error().display());
                preserved.ai_api_key = key;
                *it = "";
            }
        }
    }
    return stored;
}

[[nodiscard]] Result<std::vector<state::Boost>> read_boosts(Connection& c, Preserved& preserved) {
    auto text = TRY(get_kv(c, "boosts"));
    if (!text) return std::vector<state::Boost>{};
    auto boosts = state::boosts_from_json_text(*text);
    if (boosts) return std::move(*boosts);
    store_log().warn("the saved boosts could not be read ({}); the saved text is kept until a boost changes",
                     boosts.error().display());
    preserved.boosts_text = *text;
    return std::vector<state::Boost>{};
}

[[nodiscard]] Result<std::vector<state::Tab>> read_tabs(Connection& c, const std::string& workspace_id) {
    auto s = TRY(c.prepare("SELECT * FROM tabs WHERE profile_id = ? ORDER BY position"));
    TRY(s.bind(1, workspace_id));
    auto at = TRY(tab_columns(s));
    std::vector<state::Tab> tabs;
    for (;;) {
        auto row = TRY(s.step());
        if (!row) return tabs;
        auto tab = TRY(map_tab_row(s, at));
        tabs.push_back(std::move(tab));
    }
}

// Levels of arrays and objects in a value, counted without recursion.
std::size_t json_depth(const nlohmann::json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// The readable fields of a stored workspace whose text the reader refused as a
// whole, so that one bad field does not take the proxy, groups and shields with it.
// `dropped` gets the keys left out.
std::optional<state::Workspace> salvage_workspace(std::string_view text, std::vector<std::string>& dropped) {
    // No depth limit here: the library's reader and destructor do not recurse, and
    // every value is measured before anything copies it.
    auto whole = nlohmann::json::parse(text, nullptr, false);
    if (!whole.is_object()) return std::nullopt;
    nlohmann::json kept = nlohmann::json::object();
    for (auto& [key, value] : whole.items()) {
        // The key's own object and the record around it take two more levels.
        const bool readable = json_depth(value) + 2 <= state::TextReader::max_depth &&
                              state::workspace_from_json_value(nlohmann::json{{key, value}}).has_value();
        if (readable) {
            kept[key] = std::move(value);
        } else {
            dropped.push_back(key);
        }
    }
    auto read = state::workspace_from_json_value(kept);
    if (!read) return std::nullopt;
    return std::move(*read);
}

struct Workspaces {
    std::vector<state::Workspace> list;
    std::optional<std::string> active;
};

[[nodiscard]] Result<Workspaces> read_workspaces(Connection& c, desktop::DataProtection& protection, Preserved& preserved) {
    Workspaces out;
    std::vector<std::string> unreadable_extra;  // their stored texts, by position in out.list
    auto s = c.prepare("SELECT * FROM profiles ORDER BY is_default DESC, created_at, rowid");
    if (!s) return std::unexpected(s.error());
    for (;;) {
        auto row = TRY(s->step());
        if (!row) break;
        std::string extra;
        extra = TRY(s->text("extra"));
        state::Workspace ws;
        bool extra_read = false;
        std::vector<std::string> dropped;
        if (auto read = state::workspace_from_json_text(extra)) {
            ws = std::move(*read);
            extra_read = true;
        } else if (auto salvaged = salvage_workspace(extra, dropped)) {
            ws = std::move(*salvaged);
        }
        ws.id = TRY(s->text("id"));
        ws.name = TRY(s->text("name"));
        ws.color = TRY(s->text("accent_color"));
        ws.timezone = TRY(s->optional_text("timezone"));
        ws.locale = TRY(s->optional_text("locale"));
        if (ws.partition.empty()) ws.partition = "persist:" + ws.id;
        if (ws.icon.empty()) ws.icon = "user";
        if (ws.proxy) {
            std::optional<std::string> stored;
            stored = TRY(s->optional_text("proxy_password"));
            ws.proxy->password.clear();
            if (stored) {
                if (auto plain = secrets::open_secret(protection, *stored, secrets::proxy_password)) {
                    ws.proxy->password = std::move(*plain);
                } else {
                    store_log().warn("a saved proxy password could not be read: {}", plain.error().display());
                    preserved.proxy_passwords[ws.id] = *stored;
                }
            }
        }
        bool active = false;
        active = TRY(s->flag("is_active"));
        if (active) out.active = ws.id;
        out.list.push_back(std::move(ws));
        if (!extra_read) {
            store_log().warn("the saved details of workspace {} could not be read whole (left out: {}); they are "
                             "kept until the workspace changes",
                             out.list.back().id, dropped.empty() ? std::string("all") : fmt::format("{}", fmt::join(dropped, ", ")));
            preserved.extras[out.list.back().id].stored = std::move(extra);
        }
    }
    s = Statement{};
    for (auto& ws : out.list) {
        auto tabs = TRY(read_tabs(c, ws.id));
        ws.tabs = std::move(tabs);
        for (const auto& tab : ws.tabs) {
            if (tab.loading) {
                ws.active_tab_id = tab.id;
                break;
            }
        }
        for (auto& tab : ws.tabs) tab.loading = false;
        state::repair_tab_refs(ws);
    }
    return out;
}

}  // namespace

Result<state::AppState> load_state(const Store& store, desktop::DataProtection& protection, Preserved* preserved) {
    Preserved notes;
    auto c = TRY(store.connection());
    // Every read sees the same committed save.
    auto reading = TRY(Transaction::begin_read(*c));
    auto stored_settings = TRY(read_settings(*c, protection, notes));
    auto boosts = TRY(read_boosts(*c, notes));
    auto workspaces = TRY(read_workspaces(*c, protection, notes));
    TRY(reading.commit());

    state::AppState state;
    state.settings = address::settings_with_defaults(stored_settings);
    state.boosts = std::move(boosts);
    state.workspaces = std::move(workspaces.list);
    if (state.workspaces.empty()) state.workspaces.push_back(state::new_workspace("Personal", "#7c5cff", "user"));

    auto restore = state.settings.find("restoreSessionOnStartup");
    const bool restore_tabs = restore == state.settings.end() || *restore != nlohmann::json(false);
    const std::string home = state::home_page(state.settings);
    for (auto& ws : state.workspaces) {
        if (!restore_tabs) ws.tabs.clear();
        for (auto& tab : ws.tabs) {
            tab.asleep = false;
            tab.workspace_id = ws.id;
        }
        if (ws.tabs.empty()) ws.tabs.push_back(state::new_tab(ws.id, home));
        state::repair_tab_refs(ws);
    }
    const auto& candidate = workspaces.active;
    bool found = candidate && std::ranges::any_of(state.workspaces, [&](const auto& w) { return w.id == *candidate; });
    state.active_workspace_id = found ? *candidate : state.workspaces.front().id;

    if (preserved) {
        // What the first save would write in place of the unreadable texts.
        notes.settings_loaded = state.settings;
        for (auto& [id, extra] : notes.extras) {
            for (const auto& ws : state.workspaces) {
                if (ws.id != id) continue;
                auto text = workspace_extra_text(ws);
                if (text) extra.loaded = std::move(*text);
                break;
            }
        }
        *preserved = std::move(notes);
    }
    return state;
}

}  // namespace tarnix::store
