#pragma once
// The shell view as the platform layer's webview "main": the keyboard focus, which
// the application hands back to the shell page. Its context menu is trimmed by the
// view itself (shell_view.hpp), since WebKit does not tell the UI process the
// selected text the platform's menu rule asks for, so installing the rule succeeds
// without a handler; everything else a tab's view does answers "not supported by
// this engine". Window thread only.

#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace tarnix::platform::gtk {

class ShellWebview final : public Webview {
public:
    ShellWebview(WebKitWebView* view, GtkWindow* window);
    ShellWebview(const ShellWebview&) = delete;
    ShellWebview& operator=(const ShellWebview&) = delete;

    const std::string& label() const override { return label_; }
    [[nodiscard]] Result<void> focus() override;
    [[nodiscard]] Result<void> focus_if_idle() override;
    // The view already applies the shell's menu rule itself: set-up has nothing left to do.
    [[nodiscard]] Result<void> install_context_menu(ContextMenuHandler) override { return {}; }

    [[nodiscard]] Result<void> set_visible(bool) override { return unsupported("set_visible"); }
    [[nodiscard]] Result<void> set_bounds(const Rect&) override { return unsupported("set_bounds"); }
    [[nodiscard]] Result<void> navigate(const std::string&) override { return unsupported("navigate"); }
    [[nodiscard]] Result<void> nav_action(TabAction) override { return unsupported("nav_action"); }
    [[nodiscard]] Result<double> zoom_factor() override { return std::unexpected(not_supported("zoom_factor")); }
    [[nodiscard]] Result<void> set_zoom_factor(double) override { return unsupported("set_zoom_factor"); }
    [[nodiscard]] Result<void> set_muted(bool) override { return unsupported("set_muted"); }
    [[nodiscard]] Result<void> set_autofill(bool, bool) override { return unsupported("set_autofill"); }
    [[nodiscard]] Result<void> call_cdp(const std::string& method, const std::string&, Done<std::string>) override {
        return unsupported(method);
    }
    [[nodiscard]] Result<void> execute_script(const std::string&, Done<std::string>) override { return unsupported("execute_script"); }
    [[nodiscard]] Result<void> watch_attached_targets(std::vector<CdpCommand>) override { return unsupported("watch_attached_targets"); }
    [[nodiscard]] Result<void> run_script(const std::string&) override { return unsupported("run_script"); }
    [[nodiscard]] Result<void> call_cdp_for_session(const std::string&, const std::string& method, const std::string&,
                                                    Done<std::string>) override {
        return unsupported(method);
    }
    [[nodiscard]] Result<void> open_devtools() override { return unsupported("open_devtools"); }
    [[nodiscard]] Result<void> find(const std::optional<std::string>&, bool) override { return unsupported("find"); }
    [[nodiscard]] Result<void> stop_find() override { return unsupported("stop_find"); }
    [[nodiscard]] Result<void> show_print_ui() override { return unsupported("show_print_ui"); }
    [[nodiscard]] Result<void> show_save_as_ui() override { return unsupported("show_save_as_ui"); }
    [[nodiscard]] Result<void> list_extensions(Done<std::vector<std::string>>) override { return unsupported("list_extensions"); }
    [[nodiscard]] Result<void> add_extension(const std::filesystem::path&, Done<std::string>) override {
        return unsupported("add_extension");
    }
    [[nodiscard]] Result<void> remove_extension(const std::string&, Done<void>) override { return unsupported("remove_extension"); }
    [[nodiscard]] Result<void> enable_extension(const std::string&, bool, Done<void>) override {
        return unsupported("enable_extension");
    }
    [[nodiscard]] Result<void> clear_browsing_data(Done<void>) override { return unsupported("clear_browsing_data"); }
    [[nodiscard]] Result<void> set_preferred_color_scheme(int) override { return unsupported("set_preferred_color_scheme"); }
    [[nodiscard]] Result<void> install_page_events(PageEventSink) override { return unsupported("install_page_events"); }
    [[nodiscard]] Result<void> place(const ContentPlacement&) override { return unsupported("place"); }

private:
    static AppError not_supported(const std::string& method) {
        return AppError::webview("not supported by this engine: " + method);
    }
    [[nodiscard]] static Result<void> unsupported(const std::string& method) { return std::unexpected(not_supported(method)); }

    std::string label_;
    WebKitWebView* view_;
    GtkWindow* window_;
};

}  // namespace tarnix::platform::gtk
