// The programs the desktop launcher opens: they start with the user's environment,
// not with what the browser set for its own drawing.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "../store/temp_dir.hpp"
#include "../util/eventually.hpp"
#include "desktop/desktop_launcher_gio.hpp"

namespace tarnix::desktop {
namespace {

TEST(DesktopLauncher, OpenedProgramsGoWithoutTheBrowsersOwnVariables) {
    testing::TempDir home;
    const auto out = home / "env.txt";
    // A handler for a scheme of its own that writes the environment it was given.
    std::filesystem::create_directories(home / "data/applications");
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "data/applications/tarnix-env-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nMimeType=x-scheme-handler/tarnix-probe;\n"
        << "Exec=sh -c 'env > " << out.string() << ".part && mv " << out.string() << ".part " << out.string()
        << "' %u\n";
    std::ofstream(home / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/tarnix-probe=tarnix-env-probe.desktop\n";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("GSK_RENDERER", "cairo", 1);
    setenv("GDK_DEBUG", "gl-disable", 1);
    setenv("TARNIX_PROBE_KEPT", "yes", 1);

    auto launcher = make_gio_desktop_launcher({"GSK_RENDERER", "GDK_DEBUG"});
    auto opened = launcher->open_uri("tarnix-probe:x");
    unsetenv("GSK_RENDERER");
    unsetenv("GDK_DEBUG");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(out); }, std::chrono::seconds(10)));
    std::ifstream in(out);
    const std::string env((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(env.find("TARNIX_PROBE_KEPT=yes"), std::string::npos) << env;
    EXPECT_EQ(env.find("GSK_RENDERER="), std::string::npos) << env;
    EXPECT_EQ(env.find("GDK_DEBUG="), std::string::npos) << env;
}

}  // namespace
}  // namespace tarnix::desktop
