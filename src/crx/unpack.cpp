#include "crx/unpack.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include "crx/manifest_text.hpp"
#include "crx/popup_shim.hpp"
#include "state/json_reader.hpp"
#include "state/json_writer.hpp"
#include "util/file_read.hpp"
#include "url/percent_encode.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace tarnix::crx {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string sys_text(const std::error_code& ec) { return ec.message(); }

[[nodiscard]] CrxResult<void> write_file(const fs::path& path, std::string_view bytes) {
    // O_NOFOLLOW: an entry never writes through a link, even one made behind our back.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(sys_text({errno, std::system_category()}));
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string e = sys_text({errno, std::system_category()});
            ::close(fd);
            return std::unexpected(e);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return std::unexpected(sys_text({errno, std::system_category()}));
    return {};
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[nodiscard]] CrxResult<void> write_entries(zip_t* archive, const fs::path& target, const UnpackLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries)
        return std::unexpected(fmt::format("it holds more than {} files", limits.max_entries));
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, 0, &st) != 0) return std::unexpected(std::string(zip_strerror(archive)));
        if (!(st.valid & ZIP_STAT_NAME) || !st.name) return std::unexpected(std::string(zip_strerror(archive)));
        const std::string_view name(st.name);
        auto rel = contained_entry_path(name);
        if (!rel) continue;
        const fs::path out = target / *rel;
        std::error_code ec;
        const bool is_dir = name.back() == '/' || name.back() == '\\';
        if (is_dir) {
            fs::create_directories(out, ec);
            if (ec) return std::unexpected(sys_text(ec));
            continue;
        }
        fs::create_directories(out.parent_path(), ec);
        if (ec) return std::unexpected(sys_text(ec));

        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, i, 0));
        if (!file) return std::unexpected(std::string(zip_strerror(archive)));
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return std::unexpected(sys_text({errno, std::system_category()}));
        CrxResult<void> result;
        for (;;) {
            zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0) {
                result = std::unexpected(std::string(zip_file_strerror(file.get())));
                break;
            }
            if (n == 0) break;
            // Counted as it inflates: the sizes the archive declares are not trusted.
            total += static_cast<std::uint64_t>(n);
            if (total > limits.max_total_bytes) {
                result = std::unexpected(fmt::format("it unpacks to more than {} bytes", limits.max_total_bytes));
                break;
            }
            std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
            while (!chunk.empty()) {
                ssize_t w = ::write(fd, chunk.data(), chunk.size());
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    result = std::unexpected(sys_text({errno, std::system_category()}));
                    break;
                }
                chunk.remove_prefix(static_cast<std::size_t>(w));
            }
            if (!result) break;
        }
        if (::close(fd) != 0 && result) result = std::unexpected(sys_text({errno, std::system_category()}));
        if (!result) return result;
    }
    return {};
}

std::string json_quoted(std::string_view s) {
    std::string out;
    state::write_json_string(out, s);
    return out;
}

std::string strip_leading_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    return std::string(s);
}

bool names_popup(const json& manifest) {
    for (const char* key : {"action", "browser_action"}) {
        auto it = manifest.find(key);
        if (it != manifest.end() && it->is_object()) {
            auto p = it->find("default_popup");
            if (p != it->end() && p->is_string()) return true;
        }
    }
    return false;
}

[[nodiscard]] CrxResult<void> write_shim(const fs::path& target) { return write_file(target / popup_shim_file, popup_shim); }

[[nodiscard]] CrxResult<void> wire_popup_shim(json& manifest, const fs::path& target) {
    json& background = manifest["background"];
    if (background.is_null()) background = json::object();
    if (!background.is_object()) return std::unexpected(std::string("its manifest's background is not an object"));

    if (auto sw = background.find("service_worker"); sw != background.end() && sw->is_string()) {
        const std::string q = json_quoted("/" + strip_leading_slashes(sw->get<std::string>()));
        const std::string shim = json_quoted(popup_shim_path);
        auto type = background.find("type");
        const bool module = type != background.end() && type->is_string() && *type == "module";
        const std::string wrapper = module ? fmt::format("import {};\nimport {};\n", shim, q)
                                           : fmt::format("importScripts({}, {});\n", shim, q);
        TRY(write_shim(target));
        TRY(write_file(target / background_wrapper_file, wrapper));
        *sw = std::string(background_wrapper_file);
        return {};
    }
    if (auto scripts = background.find("scripts"); scripts != background.end() && scripts->is_array()) {
        TRY(write_shim(target));
        scripts->insert(scripts->begin(), std::string(popup_shim_file));
        return {};
    }
    if (auto page = background.find("page"); page != background.end() && page->is_string()) {
        auto rel = contained_entry_path(strip_leading_slashes(page->get<std::string>()));
        if (!rel) return {};
        auto page_text = util::read_file(target / *rel);
        if (!page_text) return {};
        TRY(write_shim(target));
        return write_file(target / *rel, fmt::format("<script src={}></script>\n{}", json_quoted(popup_shim_path), *page_text));
    }
    return {};
}

struct PopupRegistry {
    std::shared_mutex lock;
    std::vector<std::pair<std::string, std::string>> pages;
};
PopupRegistry& popup_registry() {
    static PopupRegistry r;
    return r;
}

}  // namespace

std::optional<fs::path> contained_entry_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || name.empty()) return std::nullopt;
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;
    // A drive ("C:") or any colon in the first part: a Windows-rooted name.
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    fs::path out;
    for (std::string_view p : parts) out /= fs::path(std::string(p));
    return out;
}

CrxResult<void> unpack_crx(const CrxPackage& package, const fs::path& target, const UnpackLimits& limits) {
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
        fs::remove_all(target, ec);
        if (ec) return std::unexpected(sys_text(ec));
    }
    fs::create_directories(target, ec);
    if (ec) return std::unexpected(sys_text(ec));

    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(package.payload.data(), package.payload.size(), 0, &zerr);
    std::unique_ptr<zip_t, ZipCloser> archive(src ? zip_open_from_source(src, ZIP_RDONLY, &zerr) : nullptr);
    if (!archive) {
        std::string text = zip_error_strerror(&zerr);
        if (src) zip_source_free(src);
        zip_error_fini(&zerr);
        return std::unexpected(fmt::format("it could not be opened ({})", text));
    }
    zip_error_fini(&zerr);
    TRY(write_entries(archive.get(), target, limits));

    auto text = read_manifest_text(target / "manifest.json");
    if (!text) return std::unexpected(std::string("it has no manifest.json"));
    auto parsed = state::parse_json_text(without_byte_order_marks(*text));
    if (!parsed) return std::unexpected(parsed.error().display());
    json manifest = std::move(*parsed);
    if (manifest.is_null()) manifest = json::object();
    if (!manifest.is_object()) return std::unexpected(std::string("its manifest.json is not an object"));

    manifest["key"] = base64_encode(package.public_key);
    if (names_popup(manifest))
        TRY(wire_popup_shim(manifest, target));

    return write_file(target / "manifest.json", manifest.dump(2, ' ', false, json::error_handler_t::replace));
}

std::optional<std::string> folder_extension_id(const fs::path& folder) {
    auto text = util::read_file(folder / "manifest.json");
    if (!text) return std::nullopt;
    auto manifest = state::parse_json_text(*text);
    if (!manifest) return std::nullopt;
    if (manifest->is_object()) {
        auto key = manifest->find("key");
        if (key != manifest->end() && key->is_string()) {
            std::string compact;
            for (char c : key->get<std::string>())
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') compact += c;
            auto bytes = base64_decode(compact);
            if (!bytes) return std::nullopt;
            return extension_id_from_key(*bytes);
        }
    }
    std::string path = folder.string();
    if (!url::is_valid_utf8(path)) return std::nullopt;
    if (path.size() >= 2 && path[1] == ':' && path[0] >= 'a' && path[0] <= 'z') path[0] = static_cast<char>(path[0] - 32);
    Bytes units;
    for_each_code_point(path, [&](char32_t cp, std::size_t, std::size_t) {
        auto put = [&](std::uint16_t u) {
            units.push_back(static_cast<std::uint8_t>(u));
            units.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            put(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<std::uint16_t>(cp));
        }
        return true;
    });
    return extension_id_from_key(units);
}

void ensure_popup_shim_file(const fs::path& folder) {
    const fs::path path = folder / popup_shim_file;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::regular) return;
    if (auto text = util::read_file(path); text && *text == popup_shim) return;
    if (auto r = write_file(path, popup_shim); !r)
        log::get("tarnix_browser::crx").warn("{}: {}", path.string(), r.error());
}

void register_popup_page(const std::string& extension_id, const fs::path& folder) {
    auto text = read_manifest_text(folder / "manifest.json");
    if (!text) return;
    auto manifest = state::parse_json_text(without_byte_order_marks(*text));
    if (!manifest || !manifest->is_object()) return;
    const json* action = nullptr;
    if (auto a = manifest->find("action"); a != manifest->end() && a->is_object())
        action = &*a;
    else if (auto b = manifest->find("browser_action"); b != manifest->end())
        action = &*b;
    if (!action || !action->is_object()) return;
    auto popup = action->find("default_popup");
    if (popup == action->end() || !popup->is_string()) return;
    std::string page = strip_leading_slashes(popup->get<std::string>());
    page = page.substr(0, page.find_first_of("?#"));

    auto& reg = popup_registry();
    std::unique_lock lock(reg.lock);
    std::erase_if(reg.pages, [&](const auto& p) { return p.first == extension_id; });
    reg.pages.emplace_back(extension_id, std::move(page));
}

std::optional<std::string> registered_popup_page(const std::string& extension_id) {
    auto& reg = popup_registry();
    std::shared_lock lock(reg.lock);
    for (const auto& [id, page] : reg.pages)
        if (id == extension_id) return page;
    return std::nullopt;
}

}  // namespace tarnix::crx
