#pragma once
// The Web Store's extension update service: the URLs we ask, the XML answer we
// read, version order, and telling store package links apart. No I/O here.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnix::crx {

inline constexpr std::string_view store_update_host = "clients2.google.com";
inline constexpr std::string_view store_package_host = "clients2.googleusercontent.com";
inline constexpr std::string_view store_update_path = "/service/update2/crx";
inline constexpr std::string_view store_product_version = "158.0.0.0";

struct StoreUpdate {
    std::string appid;
    std::string version;
    std::string codebase;
    std::optional<std::string> hash_sha256;
};

// Pairs of (store id, installed version); never empty.
std::string store_update_url(const std::vector<std::pair<std::string, std::string>>& installed);
std::string store_redirect_url(std::string_view store_id);

std::vector<StoreUpdate> parse_update_response(std::string_view answer);
std::optional<std::string> xml_attribute(std::string_view element, std::string_view name);

bool version_is_newer(std::string_view candidate, std::string_view installed);
bool is_store_download_url(std::string_view url);
std::optional<std::string> store_id_from_link(std::string_view url);
// 32 letters a..p.
bool is_store_id(std::string_view text);

}  // namespace tarnix::crx
