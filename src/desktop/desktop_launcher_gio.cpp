/*
 * Hands addresses, files and folders to the programs the desktop has registered for them, through
 * GIO. Paths are first made absolute and turned into URIs, so opening a path ends in the same call
 * as opening an address. Showing an item tries the file manager over D-Bus and falls back to
 * opening the folder. GIO errors leave as plain strings, with the GError freed.
 */
#include "desktop/desktop_launcher_gio.hpp"

#include <gio/gio.h>

#include "util/try.hpp"

namespace tarnix::desktop {
namespace {

// Takes ownership of `error`: the text is copied before the GError is freed, so callers must not
// use it afterwards. Null gives a fixed text.
std::string take_message(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

[[nodiscard]] std::expected<std::string, std::string> file_uri(const std::filesystem::path& path) {
    std::error_code ec;
    // g_filename_to_uri accepts only absolute paths. It also escapes what a URI cannot hold, such
    // as a space, which becomes %20.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected(ec.message());
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
    if (!uri) return std::unexpected(take_message(error));
    std::string out = uri;
    g_free(uri);
    return out;
}

class GioLauncher final : public platform::DesktopLauncher {
public:
    explicit GioLauncher(std::vector<std::string> own_variables) : own_variables_(std::move(own_variables)) {}

    [[nodiscard]] std::expected<void, std::string> open_uri(const std::string& uri) override {
        GAppLaunchContext* context = g_app_launch_context_new();
        // Changes only the environment of the launched program; this process keeps its variables.
        for (const std::string& name : own_variables_) g_app_launch_context_unsetenv(context, name.c_str());
        GError* error = nullptr;
        const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
        g_object_unref(context);
        if (!launched) return std::unexpected(take_message(error));
        return {};
    }

    [[nodiscard]] std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
        auto uri = TRY(file_uri(path));
        return open_uri(uri);
    }

    [[nodiscard]] std::expected<void, std::string> show_item(const std::filesystem::path& path) override {
        auto uri = TRY(file_uri(path));
        if (ask_file_manager(uri)) return {};
        return open_path(path.parent_path());
    }

private:
    // One bounded D-Bus call; false when there is no session bus or no file
    // manager that implements the interface.
    static bool ask_file_manager(const std::string& uri) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            g_clear_error(&error);
            return false;
        }
        // The ^as format reads up to a null pointer, so the closing nullptr is required. The call
        // consumes the floating GVariant and waits at most 3000 ms for the reply.
        const gchar* uris[] = {uri.c_str(), nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        g_object_unref(bus);
        if (!reply) {
            g_clear_error(&error);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    std::vector<std::string> own_variables_;
};

}  // namespace

std::unique_ptr<platform::DesktopLauncher> make_gio_desktop_launcher(std::vector<std::string> own_variables) {
    return std::make_unique<GioLauncher>(std::move(own_variables));
}

}  // namespace tarnix::desktop
