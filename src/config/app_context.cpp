#include "config/app_context.hpp"

#include <fmt/format.h>

#include "config/build_settings.hpp"

namespace tarnix::config {

std::string shell_csp() {
    return fmt::format(
        "default-src 'self'; img-src 'self' data: blob: https: http:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self' data:; connect-src {} {} data: blob: https:",
        ipc_scheme_endpoint, ipc_http_endpoint);
}

AppContext build_app_context() {
    AppContext ctx;
    ctx.product_name = std::string(product_name);
    // A constant of the build: a version that does not parse is a build fault.
    ctx.version = *SemVer::parse(version_text);
    ctx.identifier = std::string(identifier);
    ctx.package_name = std::string(package_name);
    ctx.description = std::string(description);
    ctx.dev_server_url = std::string(dev_server_url);
    ctx.frontend_dist = std::string(frontend_dist);
    ctx.bundle_icons = {"icons/icon.ico", "icons/icon.png"};
    ctx.csp = shell_csp();
    if (std::string_view(build::update_endpoint).size() > 0) ctx.updater.endpoints = {build::update_endpoint};
    ctx.updater.pubkey = build::update_pubkey;
    return ctx;
}

std::vector<std::string> update_endpoints(const UpdaterSettings& settings, const char* override_url) {
    if (override_url && *override_url) return {override_url};
    return settings.endpoints;
}

}  // namespace tarnix::config
