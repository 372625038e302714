/*
 * Gathers the constants of the build into one context object at start-up, including the shell's
 * base content policy and the updater settings. Nothing here can fail at run time, since the
 * version text is parsed by the compiler.
 */
#include "config/app_context.hpp"

#include <fmt/format.h>

#include "config/build_settings.hpp"

namespace tarnix::config {

std::string shell_csp() {
    return std::string(
        "default-src 'self'; img-src 'self' data: blob: https: http:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self' data:; connect-src data: blob: https:");
}

AppContext build_app_context(const ShellAssetTable& assets) {
    AppContext ctx;
    ctx.product_name = std::string(product_name);
    // Checked when the program is built (static_assert beside the constant).
    constexpr VersionCore core = *parse_version_core(version_text);
    // "2.0.13" gives 2, 0 and 13; the last two parts stay empty.
    ctx.version = SemVer{core.major, core.minor, core.patch, {}, {}};
    ctx.identifier = std::string(identifier);
    ctx.package_name = std::string(package_name);
    ctx.description = std::string(description);
    ctx.dev_server_url = std::string(dev_server_url);
    ctx.frontend_dist = std::string(frontend_dist);
    for (const char* icon : build::bundle_icons) ctx.bundle_icons.emplace_back(icon);
    ctx.csp = shell_csp();
    // An empty endpoint must not become a list entry, because an empty list is what marks updates
    // as not configured.
    if (std::string_view(build::update_endpoint).size() > 0) ctx.updater.endpoints = {build::update_endpoint};
    ctx.updater.pubkey = build::update_pubkey;
    ctx.assets = &assets;
    return ctx;
}

}  // namespace tarnix::config
