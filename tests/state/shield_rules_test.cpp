/*
 * Tests the shield rules on bare JSON values, with no AppState around them. Rules build up in
 * layers: the built-in rules come from the settings, the workspace defaults are patched over them,
 * and the rules of the first entry for an origin are patched over that. The remaining tests cover
 * the functions that edit the stored lists, which also have to cope with values of the wrong kind,
 * since the lists may hold anything JSON allows.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state/settings.hpp"
#include "state/shield_rules.hpp"

using nlohmann::json;
using namespace tarnix::state;

namespace {

// What builtin_shield_rules gives for default_settings(). It changes with those defaults:
// blockAutoplay, for one, is true because videoAutoplayMode is "block" there. The tables below
// state their expectations as differences from it.
const json builtin_on_defaults = {
    {"blockAutoplay", true}, {"blockMedia", false},  {"blockPopups", true},  {"blockScripts", false},
    {"blockThirdPartyCookies", false}, {"fingerprint", "standard"}, {"forgetful", false},
    {"httpsUpgrade", false}, {"shieldsDown", false}};

// Takes base by value, so the shared constant stays as it is. Members are overwritten whole and a
// null would be stored, unlike in merge_rules_patch, where null removes; use without() to expect a
// missing key.
json with(json base, const json& patch) {
    for (const auto& [k, v] : patch.items()) base[k] = v;
    return base;
}

json without(json base, const char* key) {
    base.erase(key);
    return base;
}

}  // namespace

TEST(ShieldRules, BuiltinDefaultsFollowTheSettings) {
    struct Row {
        const char* name;
        json settings;
        json expected;
    };
    // A missing setting and one of the wrong kind give the same fallback. The number 0 is no
    // boolean, so blockPopups stays true, and "Block" is not exactly "block", so blockAutoplay
    // becomes false. With no settings at all, blockAutoplay is the only rule that differs from the
    // default result.
    const Row rows[] = {
        {"default settings", default_settings(), builtin_on_defaults},
        {"no settings at all", json::object(), with(builtin_on_defaults, {{"blockAutoplay", false}})},
        {"flags switched",
         {{"httpsOnlyMode", true}, {"blockThirdPartyCookiesDefault", true}, {"blockPopups", false},
          {"videoAutoplayMode", "block"}},
         with(builtin_on_defaults, {{"httpsUpgrade", true}, {"blockThirdPartyCookies", true}, {"blockPopups", false}})},
        {"settings of the wrong kind fall back",
         {{"httpsOnlyMode", "true"}, {"blockPopups", 0}, {"videoAutoplayMode", "Block"}},
         with(builtin_on_defaults, {{"blockAutoplay", false}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(builtin_shield_rules(row.settings), row.expected);
    }
}

// This merge differs from merge_settings in two ways: null removes the key, and nested objects are
// replaced instead of merged. So b = {x:1} patched with {y:2} becomes {y:2}. A target that is no
// object is dropped and started afresh, and a null for a key that is not there adds nothing.
TEST(ShieldRules, MergeRulesPatch) {
    struct Row {
        const char* name;
        json target;
        json patch;
        json expected;
    };
    const Row rows[] = {
        {"set and replace", {{"a", 1}, {"b", {{"x", 1}}}}, {{"b", {{"y", 2}}}, {"c", true}},
         {{"a", 1}, {"b", {{"y", 2}}}, {"c", true}}},
        {"null removes", {{"a", 1}, {"b", 2}}, {{"a", nullptr}, {"z", nullptr}}, {{"b", 2}}},
        {"no object becomes one", "x", {{"a", 1}, {"n", nullptr}}, {{"a", 1}}},
        {"array target dropped", json::array({1}), json::object(), json::object()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json target = row.target;
        merge_rules_patch(target, row.patch);
        EXPECT_EQ(target, row.expected);
    }
}

// The answer has three parts: defaults is the built-in rules with the workspace patch applied,
// effective adds the site's rules on top, and siteOverride is the site's stored rules as they are,
// or null when there are none.
TEST(ShieldRules, AnswerForAnOrigin) {
    const json settings = default_settings();
    struct Row {
        const char* name;
        json shield_defaults;
        json site_shields;
        const char* origin;
        json defaults;
        json effective;
        json site_override;
    };
    // The first two elements must be skipped without an error: one is no object, the other has an
    // origin that is no text. They stand ahead of the good entries so that the search has to get
    // past them.
    const json entries = json::array({
        "not an entry",
        {{"origin", 5}, {"rules", {{"blockMedia", true}}}},
        {{"origin", "https://a.example"}, {"rules", {{"shieldsDown", true}}}},
        {{"origin", "https://a.example"}, {"rules", {{"blockMedia", true}}}},  // second one never seen
        {{"origin", "https://text.example"}, {"rules", "x"}},
        {{"origin", "https://bare.example"}},
    });
    // Origins are compared as exact text, so a trailing slash or a capital letter means no match.
    // Rules that are text ("x") are still reported as siteOverride but change nothing in
    // effective. Site shields that are an object instead of an array count as no entries, even if
    // that object has a matching origin.
    const Row rows[] = {
        {"nothing stored", nullptr, nullptr, "https://a.example", builtin_on_defaults, builtin_on_defaults, nullptr},
        {"workspace default", {{"blockScripts", true}}, nullptr, "https://a.example",
         with(builtin_on_defaults, {{"blockScripts", true}}), with(builtin_on_defaults, {{"blockScripts", true}}),
         nullptr},
        {"workspace default removes a key", {{"fingerprint", nullptr}}, nullptr, "https://a.example",
         without(builtin_on_defaults, "fingerprint"), without(builtin_on_defaults, "fingerprint"), nullptr},
        {"first matching entry", nullptr, entries, "https://a.example", builtin_on_defaults,
         with(builtin_on_defaults, {{"shieldsDown", true}}), {{"shieldsDown", true}}},
        {"rules that are text", nullptr, entries, "https://text.example", builtin_on_defaults, builtin_on_defaults,
         "x"},
        {"entry without rules", nullptr, entries, "https://bare.example", builtin_on_defaults, builtin_on_defaults,
         nullptr},
        {"trailing slash differs", nullptr, entries, "https://a.example/", builtin_on_defaults, builtin_on_defaults,
         nullptr},
        {"letter case differs", nullptr, entries, "https://A.example", builtin_on_defaults, builtin_on_defaults,
         nullptr},
        {"site shields of the wrong kind", "text", {{"origin", "https://a.example"}}, "https://a.example",
         builtin_on_defaults, builtin_on_defaults, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const json answer = shield_rules_for(settings, row.shield_defaults, row.site_shields, row.origin);
        EXPECT_EQ(answer, (json{{"defaults", row.defaults}, {"effective", row.effective},
                                {"siteOverride", row.site_override}}))
            << answer.dump();
    }
}

// The patch is merged into the first entry of the origin, or a new entry is appended. Null behaves
// differently in the two cases: it is stored in a new entry but removes the key from an existing
// one.
TEST(ShieldRules, SetSiteRulesMergesIntoOneEntry) {
    json list = nullptr;
    set_site_shield_rules_in(list, "https://a.example", {{"blockScripts", true}, {"forgetful", nullptr}});
    // A new entry keeps the patch whole, null members included.
    EXPECT_EQ(list, json::parse(R"([{"origin":"https://a.example","rules":{"blockScripts":true,"forgetful":null}}])"));

    set_site_shield_rules_in(list, "https://a.example", {{"blockScripts", nullptr}, {"blockMedia", true}});
    // blockScripts is removed by its null and blockMedia is added. The stored null of forgetful
    // stays, because this patch does not name it.
    EXPECT_EQ(list, json::parse(R"([{"origin":"https://a.example","rules":{"blockMedia":true,"forgetful":null}}])"));

    // An entry whose rules are missing or of another kind gets an object.
    json odd = json::parse(R"([7,{"origin":"o"},{"origin":"p","rules":[1]}])");
    set_site_shield_rules_in(odd, "o", {{"a", 1}});
    set_site_shield_rules_in(odd, "p", {{"b", 2}});
    EXPECT_EQ(odd, json::parse(R"([7,{"origin":"o","rules":{"a":1}},{"origin":"p","rules":{"b":2}}])"));

    json text = "not a list";
    // Even an empty patch creates the entry, and a list that is no array is replaced by one.
    set_site_shield_rules_in(text, "o", json::object());
    EXPECT_EQ(text, json::parse(R"([{"origin":"o","rules":{}}])"));
}

// Removal takes out all entries of the origin, not just the first, and leaves foreign elements
// such as the 3 where they are. A value that is no array ends as an empty array, so the stored
// kind is right afterwards.
TEST(ShieldRules, RemoveSiteEntry) {
    struct Row {
        const char* name;
        json list;
        json expected;
    };
    const Row rows[] = {
        {"every entry of the origin goes", json::parse(R"([{"origin":"o"},3,{"origin":"p"},{"origin":"o","x":1}])"),
         json::parse(R"([3,{"origin":"p"}])")},
        {"no entry changes nothing", json::parse(R"([{"origin":"p"}])"), json::parse(R"([{"origin":"p"}])")},
        {"missing becomes empty", nullptr, json::array()},
        {"object becomes empty", {{"origin", "o"}}, json::array()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json list = row.list;
        remove_site_entry_in(list, "o");
        EXPECT_EQ(list, row.expected);
    }
}

// The text is replaced by an object first and the patch merged into it, so the null for
// fingerprint is not stored, unlike in a new site entry.
TEST(ShieldRules, SetShieldDefaults) {
    json defaults = "text";
    set_shield_defaults_in(defaults, {{"blockScripts", true}, {"fingerprint", nullptr}});
    EXPECT_EQ(defaults, (json{{"blockScripts", true}}));
    set_shield_defaults_in(defaults, {{"blockScripts", nullptr}, {"blockMedia", false}});
    EXPECT_EQ(defaults, (json{{"blockMedia", false}}));
}

// A decision first takes the name out of both lists of the origin's first entry, then appends it
// to allow or deny if the decision is exactly that word. Any other word, "Allow" included,
// therefore acts like a reset.
TEST(ShieldRules, SitePermissionDecisions) {
    struct Row {
        const char* name;
        json list;
        const char* origin;
        const char* permission;
        const char* decision;
        json expected;
    };
    // Entries left with no names are dropped, those of other origins too. In the row of wrong
    // shapes, "x" is no object, p has two empty lists and q has text instead of a list, so all
    // three go, while r stays for its "mic" and is not given the allow list it lacks. The entry
    // for o has its text replaced by an array before camera is added.
    const Row rows[] = {
        {"allow on a new origin", nullptr, "o", "camera", "allow",
         json::parse(R"([{"allow":["camera"],"deny":[],"origin":"o"}])")},
        {"allow moves a name out of deny", json::parse(R"([{"allow":[],"deny":["camera","mic"],"origin":"o"}])"), "o",
         "camera", "allow", json::parse(R"([{"allow":["camera"],"deny":["mic"],"origin":"o"}])")},
        {"deny appends at the end", json::parse(R"([{"allow":[],"deny":["mic"],"origin":"o"}])"), "o", "camera",
         "deny", json::parse(R"([{"allow":[],"deny":["mic","camera"],"origin":"o"}])")},
        {"reset of the only name removes the entry", json::parse(R"([{"allow":["camera"],"deny":[],"origin":"o"}])"),
         "o", "camera", "reset", json::array()},
        {"a capital decision is no decision", json::parse(R"([{"allow":["camera","mic"],"deny":[],"origin":"o"}])"),
         "o", "camera", "Allow", json::parse(R"([{"allow":["mic"],"deny":[],"origin":"o"}])")},
        {"duplicates of the name all go",
         json::parse(R"([{"allow":["camera",1,"camera"],"deny":["camera"],"origin":"o"}])"), "o", "camera", "deny",
         json::parse(R"([{"allow":[1],"deny":["camera"],"origin":"o"}])")},
        {"wrong shapes are cleaned up",
         json::parse(R"(["x",{"origin":"p","allow":[],"deny":[]},{"origin":"q","allow":"camera"},)"
                     R"({"origin":"r","deny":["mic"]},{"allow":"camera","origin":"o"}])"),
         "o", "camera", "allow",
         json::parse(R"([{"origin":"r","deny":["mic"]},{"allow":["camera"],"deny":[],"origin":"o"}])")},
        {"lists of the wrong kind become arrays", "text", "o", "geo", "deny",
         json::parse(R"([{"allow":[],"deny":["geo"],"origin":"o"}])")},
        {"only the first entry of an origin is changed",
         json::parse(R"([{"allow":["a"],"deny":[],"origin":"o"},{"allow":["b"],"deny":[],"origin":"o"}])"), "o", "b",
         "deny",
         json::parse(R"([{"allow":["a"],"deny":["b"],"origin":"o"},{"allow":["b"],"deny":[],"origin":"o"}])")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json list = row.list;
        set_site_permission_in(list, row.origin, row.permission, row.decision);
        EXPECT_EQ(list, row.expected) << list.dump();
    }
}
