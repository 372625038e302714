/*
 * Reads an unpacked extension's folder and builds the JSON summary of it: names, pages, icon and
 * the warnings for what it may do. read_extension_info parses the manifest first, then the message
 * file of its default locale, because the name and description may be references into that file.
 * Files are read through read_contained_file, so links and oversized files count as unreadable. A
 * manifest that cannot be read or parsed, or that has no name, is an error; other missing or
 * mistyped members leave an empty text, a null or no warning.
 */
#include "crx/extension_info.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include <fmt/format.h>

#include "crx/contained_read.hpp"
#include "crx/manifest_text.hpp"
#include "crx/unpack.hpp"
#include "state/json_reader.hpp"
#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/safe_path.hpp"
#include "util/utf8.hpp"

namespace tarnix::crx {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The pointer goes into `obj` and lasts as long as it does. Null means "no such member" or "not an
// object", so look-ups can run on a manifest of any shape; a member that holds a JSON null still
// gives a pointer.
const json* member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string text_member(const json& obj, std::string_view key) {
    const json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Takes null, so the result of member() can be passed straight in. Items that are not strings are
// dropped and the rest kept.
std::vector<std::string> text_items(const json* v) {
    std::vector<std::string> out;
    if (v && v->is_array())
        for (const json& item : *v)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Manifests and message files are small; icons are images of a few hundred pixels.
constexpr std::size_t kMaxJsonBytes = 4 << 20;
// Applies to the file itself; as base64 it grows by a third, so 4 MiB becomes about 5.6 million
// characters.
constexpr std::size_t kMaxIconBytes = 4 << 20;

// One empty answer covers a missing, linked, oversized or non-UTF-8 file; callers cannot tell them
// apart.
std::optional<std::string> read_folder_text(const fs::path& folder, const fs::path& relative) {
    auto bytes = read_contained_file(folder, relative, kMaxJsonBytes);
    if (!bytes || !url::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

std::optional<json> read_json_file(const fs::path& folder, const fs::path& relative) {
    auto text = read_folder_text(folder, relative);
    if (!text) return std::nullopt;
    auto parsed = state::parse_json_text(without_byte_order_marks(*text));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// Gives a JSON null whenever there is no usable message file, and localized_manifest_text then
// falls back to the raw text.
json read_messages(const fs::path& folder, const json& manifest) {
    const json* locale = member(manifest, "default_locale");
    if (!locale || !locale->is_string()) return nullptr;
    const std::string name = locale->get<std::string>();
    // The name comes from the manifest and becomes one folder name in the path, so separators and
    // drive prefixes such as "C:" are refused. "en" leads to _locales/en/messages.json.
    if (!util::is_safe_path_component(name) || name.find('\\') != std::string::npos ||
        (name.size() >= 2 && name[1] == ':'))
        return nullptr;
    auto messages = read_json_file(folder, fs::path("_locales") / name / "messages.json");
    return messages ? std::move(*messages) : json(nullptr);
}

// A pixel size from an icon key: "128" and "+128" give 128. "", "+", "-16" and "16px" give none,
// and so does "4294967296", which from_chars reports as out of range.
std::optional<std::uint32_t> icon_size(std::string_view key) {
    if (key.starts_with('+')) key.remove_prefix(1);
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return v;
}

// True when a whole part is "..", with either slash as separator: "a/../b" and "a\..\b" match,
// "a..b" does not.
bool has_parent_part(std::string_view path) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find_first_of("/\\", start);
        if (path.substr(start, end == std::string_view::npos ? end : end - start) == "..") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

// Bytes that are not UTF-8 become U+FFFD, so the text can travel as JSON.
std::string valid_text(std::string_view bytes) {
    // The decoder reports U+FFFD both for bad bytes and for a real U+FFFD in the text. Comparing
    // the source bytes tells them apart, though both end up as the same three bytes in the output.
    std::string out;
    for_each_code_point(bytes, [&](char32_t c, std::size_t from, std::size_t to) {
        if (c == 0xFFFD && bytes.substr(from, to - from) != "\xEF\xBF\xBD")
            out += "\xEF\xBF\xBD";
        else
            out += bytes.substr(from, to - from);
        return true;
    });
    return out;
}

// A data URL of the largest icon, or JSON null when there is none to show. If the chosen file
// cannot be read, no smaller icon is tried.
json icon_url(const fs::path& folder, const json& manifest) {
    const json* icons = member(manifest, "icons");
    if (!icons || !icons->is_object()) return nullptr;
    std::optional<std::uint32_t> best_size;
    std::string best;
    for (auto it = icons->begin(); it != icons->end(); ++it) {  // keys in byte order
        auto size = icon_size(it.key());
        if (!size || !it->is_string()) continue;
        // On equal sizes the later key wins: "+16" sorts before "16", so the plain spelling is
        // taken. The optional lets a first icon of size 0 count as well.
        if (!best_size || *size >= *best_size) {
            best_size = size;
            best = it->get<std::string>();
        }
    }
    if (!best_size) return nullptr;
    // A leading "/" in a manifest means the extension's own root. It has to go, because
    // read_contained_file refuses absolute paths.
    std::string_view path = best;
    while (path.starts_with('/')) path.remove_prefix(1);
    auto rel = contained_entry_path(path);
    if (!rel || has_parent_part(path)) return nullptr;
    auto read = read_contained_file(folder, *rel, kMaxIconBytes);
    if (!read) return nullptr;
    const std::string bytes = std::move(*read);
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The type follows the file name, not the content; whatever does not end in ".svg" is labelled
    // PNG.
    const char* type = lower.ends_with(".svg") ? "image/svg+xml" : "image/png";
    return fmt::format("data:{};base64,{}", type,
                       base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

std::string host_label(const std::string& host) {
    const std::size_t at = host.find("://");
    if (at == std::string::npos) return {};
    std::string rest = host.substr(at + 3);
    if (auto again = rest.find("://"); again != std::string::npos) rest = rest.substr(0, again);
    rest = rest.substr(0, rest.find('/'));
    if (rest.starts_with("*.")) return fmt::format("all {} sites", rest.substr(2));
    return rest;
}

}  // namespace

// Follows a "__MSG_name__" reference into the message file, ignoring case in the name. A reference
// that finds no message text is returned as it stands, while a missing or non-string member gives
// an empty string.
std::string localized_manifest_text(const json& manifest, const json& messages, std::string_view key) {
    const json* v = member(manifest, key);
    if (!v || !v->is_string()) return {};
    const std::string text = v->get<std::string>();
    // The prefix and suffix take 8 characters, so "__MSG_appName__" (15) leaves 7, "appName". The
    // size test matters for "__MSG__": its 7 characters pass both other tests by sharing
    // underscores, and 7 - 8 would wrap.
    if (text.size() >= 8 && text.starts_with("__MSG_") && text.ends_with("__") && messages.is_object()) {
        const std::string_view name = std::string_view(text).substr(6, text.size() - 8);
        for (auto it = messages.begin(); it != messages.end(); ++it) {
            const std::string& k = it.key();
            const bool same = k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                              });
            if (!same) continue;
            if (const json* m = member(*it, "message"); m && m->is_string()) return m->get<std::string>();
            break;
        }
    }
    return text;
}

// Sorts what the manifest asks for into host patterns and named permissions, then words each
// group. Hosts come from host_permissions, from patterns mixed into permissions, and from the
// matches of content scripts.
std::vector<std::string> permission_warnings(const json& manifest) {
    std::vector<std::string> api;
    std::vector<std::string> hosts = text_items(member(manifest, "host_permissions"));
    for (std::string& p : text_items(member(manifest, "permissions"))) {
        if (p.find("://") != std::string::npos || p == "<all_urls>")
            hosts.push_back(std::move(p));
        else
            api.push_back(std::move(p));
    }
    if (const json* scripts = member(manifest, "content_scripts"); scripts && scripts->is_array())
        for (const json& s : *scripts)
            if (s.is_object())
                for (std::string& m : text_items(member(s, "matches"))) hosts.push_back(std::move(m));

    auto has = [&](std::string_view p) { return std::find(api.begin(), api.end(), p) != api.end(); };
    const bool all_sites =
        std::any_of(hosts.begin(), hosts.end(),
                    [](const std::string& h) {
                        return h == "<all_urls>" || h.starts_with("*://*/") || h.starts_with("http://*/") ||
                               h.starts_with("https://*/");
                    }) ||
        has("proxy") || has("debugger") || has("tabCapture") || has("pageCapture");

    std::vector<std::string> out;
    if (all_sites) {
        out.emplace_back("Read and change all your data on all websites");
    } else {
        std::set<std::string> labels;
        for (const std::string& h : hosts)
            if (std::string l = host_label(h); !l.empty()) labels.insert(std::move(l));
        std::vector<std::string> l(labels.begin(), labels.end());
        if (l.size() == 1) out.push_back(fmt::format("Read and change your data on {}", l[0]));
        if (l.size() == 2) out.push_back(fmt::format("Read and change your data on {} and {}", l[0], l[1]));
        if (l.size() == 3) out.push_back(fmt::format("Read and change your data on {}, {} and {}", l[0], l[1], l[2]));
        if (l.size() >= 4) out.emplace_back("Read and change your data on a number of websites");
    }
    // What follows looks at named permissions alone.
    if (api.empty()) return out;

    const bool read = has("clipboardRead"), write = has("clipboardWrite");
    if (read && write)
        out.emplace_back("Read and change what you copy and paste");
    else if (write)
        out.emplace_back("Change what you copy and paste");
    else if (read)
        out.emplace_back("Read what you copy and paste");
    // One history line at most: "history" outranks "tabs" and "webNavigation", which are left out
    // too when the all-websites line is already there.
    if (has("history"))
        out.emplace_back("Read and change your browsing history");
    else if ((has("tabs") || has("webNavigation")) && !all_sites)
        out.emplace_back("Read your browsing history");

    // Warnings come out in this table's order, not the manifest's, and a permission listed twice
    // gives one line.
    static const std::pair<const char*, const char*> table[] = {
        {"bookmarks", "Read and change your bookmarks"},
        {"topSites", "Read a list of the websites you visit most"},
        {"downloads", "Manage your downloads"},
        {"management", "Manage your extensions"},
        {"nativeMessaging", "Talk to other apps on your computer"},
        {"notifications", "Show notifications"},
        {"privacy", "Change your privacy settings"},
        {"contentSettings", "Change which websites may use cookies, JavaScript, your camera and other features"},
        {"geolocation", "Know where you are"},
        {"desktopCapture", "Record your screen"},
        {"declarativeNetRequest", "Block content on any page"},
        {"debugger", "Use the page debugger"},
    };
    for (auto [permission, warning] : table)
        if (has(permission)) out.emplace_back(warning);
    return out;
}

Result<json> read_extension_info(const fs::path& folder) {
    auto text = read_folder_text(folder, "manifest.json");
    if (!text) return std::unexpected(AppError::invalid("this folder has no manifest.json file. Pick the folder that has it."));
    // Parsed here and not through read_json_file, which would lose the parser's message that the
    // error text quotes.
    auto parsed = state::parse_json_text(without_byte_order_marks(*text));
    if (!parsed)
        return std::unexpected(
            AppError::invalid(fmt::format("its manifest.json file has a mistake in it ({}).", parsed.error().display())));
    const json& manifest = *parsed;
    const json messages = read_messages(folder, manifest);
    std::string name = localized_manifest_text(manifest, messages, "name");
    if (name.empty()) return std::unexpected(AppError::invalid("its manifest.json file doesn't give the extension a name."));

    // Tells an absent page from an empty one: an empty default_popup under "action" is kept and
    // does not fall back to "browser_action".
    auto page_of = [&](const char* object, const char* key) -> std::optional<std::string> {
        const json* o = member(manifest, object);
        const json* v = o ? member(*o, key) : nullptr;
        if (v && v->is_string()) return v->get<std::string>();
        return std::nullopt;
    };
    std::string popup = page_of("action", "default_popup").value_or(page_of("browser_action", "default_popup").value_or(""));
    // The page in options_ui wins over the options_page member; with neither, the text is empty.
    std::string options = page_of("options_ui", "page").value_or(text_member(manifest, "options_page"));

    json info = json::object();
    // A folder name may hold bytes that are not UTF-8, and the JSON library throws on those when
    // it writes the text out. The result is for display, since replaced bytes no longer name the
    // folder.
    info["path"] = valid_text(folder.string());
    info["name"] = std::move(name);
    info["version"] = text_member(manifest, "version");
    info["description"] = localized_manifest_text(manifest, messages, "description");
    info["iconUrl"] = icon_url(folder, manifest);
    info["popup"] = std::move(popup);
    info["optionsPage"] = std::move(options);
    info["warnings"] = permission_warnings(manifest);
    return info;
}

}  // namespace tarnix::crx
