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
    Result<void> focus() override;
    Result<void> focus_if_idle() override;
    // The view already applies the shell's menu rule itself: set-up has nothing left to do.
    Result<void> install_context_menu(ContextMenuHandler) override { return {}; }

    Result<void> set_visible(bool) override { return unsupported("set_visible"); }
    Result<void> set_bounds(const Rect&) override { return unsupported("set_bounds"); }
    Result<void> navigate(const std::string&) override { return unsupported("navigate"); }
    Result<void> nav_action(TabAction) override { return unsupported("nav_action"); }
    Result<double> zoom_factor() override { return std::unexpected(not_supported("zoom_factor")); }
    Result<void> set_zoom_factor(double) override { return unsupported("set_zoom_factor"); }
    Result<void> set_muted(bool) override { return unsupported("set_muted"); }
    Result<void> set_autofill(bool, bool) override { return unsupported("set_autofill"); }
    Result<void> call_cdp(const std::string& method, const std::string&, Done<std::string>) override {
        return unsupported(method);
    }
    Result<void> execute_script(const std::string&, Done<std::string>) override { return unsupported("execute_script"); }
    Result<void> watch_attached_targets(std::vector<CdpCommand>) override { return unsupported("watch_attached_targets"); }
    Result<void> run_script(const std::string&) override { return unsupported("run_script"); }
    Result<void> call_cdp_for_session(const std::string&, const std::string& method, const std::string&,
                                      Done<std::string>) override {
        return unsupported(method);
    }
    Result<void> open_devtools() override { return unsupported("open_devtools"); }
    Result<void> find(const std::optional<std::string>&, bool) override { return unsupported("find"); }
    Result<void> stop_find() override { return unsupported("stop_find"); }
    Result<void> show_print_ui() override { return unsupported("show_print_ui"); }
    Result<void> show_save_as_ui() override { return unsupported("show_save_as_ui"); }
    Result<void> list_extensions(Done<std::vector<std::string>>) override { return unsupported("list_extensions"); }
    Result<void> add_extension(const std::filesystem::path&, Done<std::string>) override {
        return unsupported("add_extension");
    }
    Result<void> remove_extension(const std::string&, Done<void>) override { return unsupported("remove_extension"); }
    Result<void> enable_extension(const std::string&, bool, Done<void>) override {
        return unsupported("enable_extension");
    }
    Result<void> clear_browsing_data(Done<void>) override { return unsupported("clear_browsing_data"); }
    Result<void> set_preferred_color_scheme(int) override { return unsupported("set_preferred_color_scheme"); }
    Result<void> install_page_events(PageEventSink) override { return unsupported("install_page_events"); }
    Result<void> place(const ContentPlacement&) override { return unsupported("place"); }

private:
    static AppError not_supported(const std::string& method) {
        return AppError::webview("not supported by this engine: " + method);
    }
    static Result<void> unsupported(const std::string& method) { return std::unexpected(not_supported(method)); }

    std::string label_;
    WebKitWebView* view_;
    GtkWindow* window_;
};

}  // namespace tarnix::platform::gtk
